/*
 * Edits the port and its setting in the in-memory record, alternating between two pick lists on
 * row 7 until F10 keeps the values or Esc puts the saved ones back.
 */
#include "setup/printer/printer_config.h"
#include "setup/printer/printer_editors.h"
#include "setup/printer/printer_screen.h"
#include "tui/picklist.h"

int16_t EditPortParameters() {
    uint16_t savedPort = printerConfig.port();
    uint8_t savedSetting = printerConfig.portSetting();
    bool inPortField = true;
    for (;;) {
        KeyCode key;
        if (inPortField) {
            uint16_t before = printerConfig.port();
            // Only the low byte is edited; it holds the whole port, since the repair on load
            // leaves the high byte zero.
            key = PickList(7, 27, 4, printerConfig.portLow(), kPortCount, kPortNames);
            // Every change of port starts its setting afresh.
            if (printerConfig.port() != before) printerConfig.portSetting() = DefaultPortSetting(printerConfig.port());
            ShowPortLine();
        } else if (IsParallelPort(printerConfig.port())) {
            key = PickList(7, 61, 7, &printerConfig.portSetting(), kLocationCount, kLocationNames);
        } else {
            key = PickList(7, 61, 10, &printerConfig.portSetting(), kSerialSettingCount, kSerialSettings);
        }
        // A list ended by a key other than F10 or Esc leads to the other field.
        inPortField = !inPortField;
        if (key == kKeyF10) break;
        if (key == kKeyEsc) {
            printerConfig.setPort(savedPort);
            printerConfig.portSetting() = savedSetting;
            break;
        }
    }
    ShowPortLine();
    return 32;
}
