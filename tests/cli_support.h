#pragma once
// What the command line tests share: running a program built beside them.
#include "support.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTranslator>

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

// While one lives, the jobs' texts come out in this process as the command
// line prints them outside a Chinese locale.
class EnglishTexts {
public:
    EnglishTexts() { loaded_ = translator_.load(QStringLiteral(LUMAREL_EN_QM)) && QCoreApplication::installTranslator(&translator_); }
    ~EnglishTexts() { QCoreApplication::removeTranslator(&translator_); }
    bool loaded() const { return loaded_; }

private:
    QTranslator translator_;
    bool loaded_ = false;
};

using Run = ProgramRun;

inline Run run(const QString &folder, const QStringList &arguments, const QProcessEnvironment &env = english(),
               const QString &name = QStringLiteral("lumarel-cli"))
{
    return run_program(program(name), arguments, folder, env);
}
