/*
 * Takes the test program's entry point from the shared GUI support.
 */
#include "../gui_support/gui_test_support.h"

LUMERIDGE_GUI_TEST_MAIN
