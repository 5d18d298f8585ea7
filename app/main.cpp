// moxel64: the application's entry.
#include "app/shell.h"

int main(int argc, char** argv) { return app_main(argc, argv); }
