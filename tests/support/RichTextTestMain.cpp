// The main of a test program that uses the rich-text suite (pibo_test with
// RICH_TEXT): the suite's start-up as the programs run it (the tables' HTML
// writer and print parts). The suite's other parts need none: the program
// rich_text_no_start_up_tests proves it.

#include "RichTextSuite.h"
#include "TestSupport.h"

int main(int argc, char** argv)
{
    return RunTestMain(argc, argv, &InstallRichTextSuite);
}
