#pragma once
// The user's texts below the window are written in Chinese, the window's
// language, as Text::tr("…"). The window shows them as written; the command
// line shows them in English outside a Chinese locale, from
// translations/lumarel_en.ts (scripts/translations.sh finds every Text::tr).
#include <QCoreApplication>

struct Text {
    Q_DECLARE_TR_FUNCTIONS(Text)
};
