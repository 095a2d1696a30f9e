#include "Textcode.h"
#include "application.h"
#include "form2code.h"

int main(int, char* argv[])
{
    TApplication application(argv[0]);
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    application.Run();
    return 0;
}
