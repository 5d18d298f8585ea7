// moxel64: the application's entry.
#include <stdio.h>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    fprintf(stderr, "moxel64: the application shell is not built yet\n");
    return 1;
}
