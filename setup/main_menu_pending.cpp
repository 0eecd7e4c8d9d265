// Until the main screen exists, the main menu ends at once.
#include "setup/main_screen.h"

void MainMenuLoop() {}
