// The host side of the check that the simulated PC defines every machine
// service: pc/every_service.cpp's ProgramMain as a Linux program.
int ProgramMain(int argc, const char* const* argv);

int main(int argc, char** argv) { return ProgramMain(argc, argv); }
