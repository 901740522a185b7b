#include "RichTextSuite.h"

void InstallRichTextSuite()
{
}
