// The show's program: process entry with the SDL window and the start-up sequence.
#include "shell/process_entry.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    tarlo::process_entry(argc, argv, tarlo::show_main);
}
