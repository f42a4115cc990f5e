// Herald: speaks the PC's microphone to many devices at once, and opens
// doors, sounds sirens and switches power on the devices that have them.
#include "HeraldApp.h"

int main(int argc, char** argv) { return vimra::herald::RunHerald(argc, argv); }
