/*
 * Entry point; the process exits with the status ClientMain returns.
 */
#include "ClientMain.h"

int main(int argc, char** argv) { return vimra::ClientMain(argc, argv); }
