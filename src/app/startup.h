#pragma once
// Start-up: from the first log line through the main loop to the end.

#include <QString>
#include <QStringList>

namespace lumeridge {

// Runs the whole program for the command line `arguments` (the program's
// path first, exactly as written). Needs a QApplication. Returns the exit
// status, 0.
int runProgram(const QStringList& arguments);

// Sets G.wait_mode and G.update_mode from whole-element flags, logging each.
void readFlags(const QStringList& arguments);

// In wait mode: prompts and reads one line from standard input. A closed or
// ended standard input just lets start-up go on.
void waitPause();

// Where the start-up files are sought: the folder part of the program's path
// as written, or the current folder.
QString besideProgram(const QString& programPath, const QString& fileName);

// Sets the window icon from icon.ico beside the program; on failure logs,
// shows the "Load Error" box and pauses in wait mode.
void loadWindowIcon(const QString& programPath);

// The diagnostics and the choice of the start-up file; sets
// G.file_to_open_start last.
void chooseStartupFile(const QStringList& arguments);

// The command line as a one-line list literal of text strings.
QString argumentsLiteral(const QStringList& arguments);
// One text string in the literal syntax of the panel.
QString stringLiteral(const QString& text);

}  // namespace lumeridge
