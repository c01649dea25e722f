/*
 * Checks that constructing PdfMain, once the working files are in place, already leaves its window
 * visible.
 */
#include "main.h"
#include "support_gui.h"

#include <QtTest>

class SmokeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void starts()
    {
        TempWorkDir work;
        make_working_files();
        PdfMain window;
        QVERIFY(window.isVisible());
    }
};

QTEST_MAIN(SmokeTest)
#include "test_smoke.moc"
