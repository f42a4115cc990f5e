/*
 * The relay host's entry point; everything happens in RunRelay.
 */
#include "RelayApp.h"

int main(int argc, char** argv) { return vimra::relay::RunRelay(argc, argv); }
