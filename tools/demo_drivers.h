// The sample printer configurations of the demo directory: a dot-matrix
// printer with ESC/P-style codes, a laser printer with PCL-style codes, a
// daisy-wheel printer on a serial port and a plain text printer.  Host code:
// used by make_demo_drivers and by the test that checks demo/.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "setup/printer/notation.h"
#include "setup/printer/printer_config.h"
#include "setup/printer/printer_editors.h"
#include "tui/globals.h"

namespace demo_drivers {

struct Style {
    const char* name;  // at most 10 characters
    const char* text;  // the codes in the 1-2-3 notation
};

struct Sample {
    const char* name;  // NAME of NAME.DRV
    uint8_t port;
    uint8_t portSetting;
    std::vector<Style> styles;
    std::vector<std::pair<uint8_t, uint8_t>> translations;  // character, code sent for it
};

inline const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = {
        {"EPS_RMFX", 0, 0,  // Lpt1, Local
         {{"Reset", "\\027@"},          {"Pica", "\\027P"},           {"Elite", "\\027M"},
          {"Condensed", "\\015"},       {"CondensOff", "\\018"},      {"Bold On", "\\027E"},
          {"Bold Off", "\\027F"},       {"DblStrike", "\\027G"},      {"DblStrkOff", "\\027H"},
          {"Italic On", "\\0274"},      {"Italic Off", "\\0275"},     {"Underline", "\\027-\\001"},
          {"Undrln Off", "\\027-\\000"}, {"Wide On", "\\027W\\001"},   {"Wide Off", "\\027W\\000"},
          {"NLQ", "\\027x\\001"},       {"Draft", "\\027x\\000"},     {"8 LPI", "\\0270"},
          {"6 LPI", "\\0272"},          {"Form Feed", "\\012"}},
         {}},
        {"LASERPCL", 0, 1,  // Lpt1, Network
         {{"Reset", "\\027E"},
          {"Portrait", "\\027&l0O"},
          {"Landscape", "\\027&l1O"},
          {"Courier 10", "\\027(s0p10h12v0s0b3T"},
          {"LinePrintr", "\\027(s0p16.67h8.5v0s0b0T"},
          {"Bold On", "\\027(s3B"},
          {"Bold Off", "\\027(s0B"},
          {"Italic On", "\\027(s1S"},
          {"Italic Off", "\\027(s0S"},
          {"Underline", "\\027&d0D"},
          {"Undrln Off", "\\027&d@"},
          {"6 LPI", "\\027&l6D"},
          {"8 LPI", "\\027&l8D"},
          {"Letter", "\\027&l2A"},
          {"A4", "\\027&l26A"},
          {"Manual Fd", "\\027&l2H"},
          {"Tray", "\\027&l1H"},
          {"Eject", "\\027&l0H"},
          {"Roman-8", "\\027(8U"},
          {"PC-8", "\\027(10U"}},
         {}},
        {"DAISYWHL", 3, 2,  // Com1, 1200 N 8 1
         {{"Reset", "\\027\\013P"},
          {"Bold On", "\\027O"},
          {"Bold Off", "\\027&"},
          {"Shadow On", "\\027W"},
          {"Underline", "\\027E"},
          {"Undrln Off", "\\027R"},
          {"10 Pitch", "\\027\\031\\013"},
          {"12 Pitch", "\\027\\031\\011"},
          {"15 Pitch", "\\027\\031\\009"},
          {"6 LPI", "\\027\\030\\009"},
          {"8 LPI", "\\027\\030\\007"},
          {"Half Up", "\\027D"},
          {"Half Down", "\\027U"},
          {"Form Feed", "\\012"}},
         // A print wheel has no line-drawing characters.
         {{179, '|'}, {186, '|'}, {196, '-'}, {205, '-'}, {180, '+'}, {191, '+'}, {192, '+'}, {193, '+'},
          {194, '+'}, {195, '+'}, {197, '+'}, {217, '+'}, {218, '+'}, {187, '+'}, {188, '+'}, {200, '+'},
          {201, '+'}, {214, '+'}, {183, '+'}, {211, '+'}, {189, '+'}, {199, '+'}, {182, '+'}}},
        {"GENERIC", 4, 8,  // Com2, 9600 N 8 1
         {{"Form Feed", "\\012"}, {"Line Feed", "\\010"}, {"Return", "\\013"}, {"New Line", "\\013\\010"}},
         // Accented letters as their plain letters.
         {{128, 'C'}, {129, 'u'}, {130, 'e'}, {131, 'a'}, {132, 'a'}, {133, 'a'}, {134, 'a'}, {135, 'c'},
          {136, 'e'}, {137, 'e'}, {138, 'e'}, {139, 'i'}, {140, 'i'}, {141, 'i'}, {142, 'A'}, {143, 'A'},
          {144, 'E'}, {147, 'o'}, {148, 'o'}, {149, 'o'}, {150, 'u'}, {151, 'u'}, {152, 'y'}, {153, 'O'},
          {154, 'U'}, {160, 'a'}, {161, 'i'}, {162, 'o'}, {163, 'u'}, {164, 'n'}, {165, 'N'}}},
    };
    return samples;
}

// The 1613 bytes of a sample, built with the setup utility's own record code:
// a new record, the port, the translations, the styles read from their
// texts and packed as the style editor packs them.
inline std::string Record(const Sample& s) {
    uint8_t notation = ledgerlyNotation;
    ledgerlyNotation = 0;
    InitPrinterConfig();
    printerConfig.setPort(s.port);
    printerConfig.portSetting() = s.portSetting;
    for (const auto& t : s.translations) printerConfig.translation()[t.first] = t.second;
    for (int16_t i = 0; i < kStyleCount; ++i) styleTexts[i][0] = 0;
    for (size_t i = 0; i < s.styles.size(); ++i) {
        if (std::strlen(s.styles[i].name) > 10 || std::strlen(s.styles[i].text) > 55)
            throw std::runtime_error(std::string("style too long: ") + s.styles[i].name);
        std::strcpy(printerConfig.styleName(int16_t(i)), s.styles[i].name);
        std::strcpy(styleTexts[i], s.styles[i].text);
        const char* message = nullptr;
        if (!ParseStyleText(int16_t(i), &message))
            throw std::runtime_error(std::string(s.name) + " " + s.styles[i].name + ": " + message);
    }
    CompactStyles();
    ledgerlyNotation = notation;
    return std::string(reinterpret_cast<const char*>(printerConfig.bytes), kPrinterConfigSize);
}

}  // namespace demo_drivers
