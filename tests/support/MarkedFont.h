#pragma once

#include <QProcessEnvironment>
#include <QString>

#include "support/ProgramRun.h"

// Installed copies of the FONTX2 files are byte for byte the built ones, so a program that reads
// the wrong copy would pass unnoticed. Marking the installed "A" (every dot on) makes the output
// show which copy was read.

// Marks the "A" of SHNHN16.FNT in dataDir; false when the file is missing or cannot be changed.
bool markHalfWidthA(const QString& dataDir);

// What `orvanta-render --fontx A` prints when it reads the marked file.
QString markedARender();

// The environment of an installed program: no resource folder forced on it, no display needed.
QProcessEnvironment installedProgramEnvironment();

// Runs `program --fontx A` (an installed orvanta-render) in that environment.
ProgramRun renderA(const QString& program);
