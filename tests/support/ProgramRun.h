#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One run of a built program, as the tests that drive the command-line tools need it.
struct ProgramRun {
    int exitCode = -1;  // -1 when it crashed, did not start or did not finish in time
    QString out;        // standard output and error, read as UTF-8
    QString err;

    QStringList lines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                      int timeoutMs = 60000);
