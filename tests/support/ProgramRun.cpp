/*
 * Runs a program to its end and collects its exit code and output. A program that does not start
 * or finish in time fails the calling test here; a crash is only reported as exit code -1, which
 * the caller has to check.
 */
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QProcess>

ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " did not start: " << process.errorString().toStdString();
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to be gone before QProcess is destroyed.
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return run;
    }
    // exitCode() means nothing after a crash, so the exit status is asked first.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
