/*
 * Form1 is created first, which makes it the main window.
 */
#include "createforms.h"

#include "Textcode.h"
#include "application.h"
#include "form2code.h"

void CreateForms(TApplication& application)
{
    application.CreateForm(Form1);
    application.CreateForm(Form2);
}
