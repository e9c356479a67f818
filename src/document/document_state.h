#pragma once
// The open document: its mode, its file and whether it has unsaved changes,
// and the window title and Edit entry that show this state.

#include <QString>

namespace lumeridge {

struct DocumentState {
    bool editing = true;
    QString open_filename;
    QString open_filetitle = QStringLiteral("*untitled*");
    bool file_loaded = false;
    bool file_changed = false;
};

inline const QString untitled_name = QStringLiteral("*untitled*");
inline const QString edit_entry_label = QStringLiteral("Edit current Pickle file");

// Everything after the last slash or backslash.
QString fileNamePart(const QString& path);

QString viewTitle();
QString editTitle();
QString changedTitle();

// Set the window title to one of the three forms.
void showViewTitle();
void showEditTitle();
void showChangedTitle();

// Back to the untitled document in edit mode (values only).
void resetDocumentState();

}  // namespace lumeridge
