
/*
 * Shows the fixed help text and the About text in information boxes, through the shared dialogs()
 * object. Neither handler looks at its event, so a call without one works the same.
 */
#include "app/program.h"
#include "runtime/dialogs.h"
#include "runtime/product.h"

namespace lumeridge {

namespace {

const QString help_text = QStringLiteral(
    "HELP\n    \n\n"
    "Save current Pickle file...: With the save function you can save your opened Pickle file\n    \n"
    "Open Pickle file...: With the open function you can open Pickle files\n    \n"
    "Edit current Pickle file: With the edit function you can edit the open Pickle file\n    \n"
    "New Pickle file: With the new file function you create a new Pickle file. When creating, the "
    "previous file is overwritten\n    \n"
    "Exit: With the exit button you can end the program\n    \n\n"
    "I hope I could help!");

// Concatenated during static initialisation, so project_home must already be constructed by then.
const QString credits = QStringLiteral(
    "\n\n"
    "Written by the Lumeridge developers\n\n"
    "Lumeridge project\n\n"
    "2026\n\n"
    "Published under the MIT License\n\n"
    "Visit ") + project_home;

}  // namespace

void Program::menHelp(QEvent*) { dialogs().information(QStringLiteral("Help"), help_text); }

void Program::menAbout(QEvent*) {
    // The version is followed directly by credits, whose leading blank line keeps the two
    // paragraphs apart.
    dialogs().information(QStringLiteral("About"),
                          software_name + "\n\nVersion: " + software_version_string + credits);
}

}  // namespace lumeridge
