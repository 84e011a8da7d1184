#pragma once
// Parameter files (.dvk): the whole parameter table as UTF-8 text with a byte-order mark, one
// "[Effect_<category>_<index>]" block of Name1 … Name5 and Value1 … Value5 lines per slot.

#include "engine/Parameters.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The file's bytes for the whole table: 2403 lines, each ending in CR LF.
QByteArray ParameterFileBytes(const TParamsTable &Params);

// Writes the table to FileName, replacing any file there; written to a temporary file and renamed, so a failed
// save leaves the old file as it was. On failure returns false and error holds the reason.
bool SaveParameters(const QString &FileName, const TParamsTable &Params, QString *error = nullptr);

enum class ParameterFileLoad {
    Loaded,   // the file was read; Params holds what it said
    NoFile,   // there is no such file; nothing changed
    Failed,   // the file could not be read or decoded; Params is unchanged and error holds the reason
};

// Reads FileName into Params: lines name a slot with a header and set its fields; slots and fields the file
// does not mention keep their values, and the last line for a field wins. The caller then moves the sliders to
// the selected effect's record.
ParameterFileLoad LoadParameters(const QString &FileName, TParamsTable &Params, QString *error = nullptr);

// Applies the lines of a decoded parameter file to Params. Never fails: lines it does not understand are skipped.
void ApplyParameterText(const QString &Text, TParamsTable &Params);

// Brings every value of the registered effects' records into the sliders' range 0 … 100 (a file may hold
// anything). Returns one sentence per value changed, naming the effect, the slider, the value read and the value
// used, for the message shown after loading.
QStringList ClampParameterValues(TParamsTable &Params);

// What the window shows around parameter files, translated.
QString ParametersSavedMessage();                          // "Parameters saved successfully!"
QString SaveParametersErrorMessage(const QString &reason); // "Error saving parameters: " + reason
QString LoadParametersErrorMessage(const QString &reason); // "Error loading parameters: " + reason
QString LoadParametersDialogTitle();                       // "Load Parameters"
QString SaveParametersDialogTitle();                       // "Save Parameters"
// The file dialogs' filter in Qt's notation: "Drawvista Parameters (*.dvk)" and "All Files (*.*)".
QString ParameterFileDialogFilter();
inline constexpr const char *kParameterFileExtension = "dvk";
