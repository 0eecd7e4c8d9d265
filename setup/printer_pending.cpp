// Until the printer configuration editor is part of the build, its menu item
// does nothing and keeps the main menu running.
#include <stdint.h>

__attribute__((weak)) int16_t EditPrinterConfiguration() { return 32; }
