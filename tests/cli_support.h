#pragma once
// What the command line tests share: running a program built beside them.
#include "support.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QStringList>

inline QString program(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// The environment of a run: English messages unless the case sets a locale.
inline QProcessEnvironment english()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

using Run = ProgramRun;

inline Run run(const QString &folder, const QStringList &arguments, const QProcessEnvironment &env = english(),
               const QString &name = QStringLiteral("lumarel-cli"))
{
    return run_program(program(name), arguments, folder, env);
}
