// Times the clerk's work on a large day: loading 100,000 candidate notes, marking them all,
// one check mark, sorting, and the memory the loaded list takes. Compares the load with the
// engine alone running the same statement and handing over its rows.
//
//   selection_bench [sqlite | postgresql://user:pass@host/db] [notes] [sqlite file to keep]
//
// Prints one line per figure. Needs no window (runs offscreen). With a third argument the
// SQLite database is kept in that file and reused by the next run (filling a million notes
// takes about a minute). Peak memory is counted from just before the load.

#include "BenchSupport.h"
#include "ScreenAccept.h"

#include "platform/controls/CheckList.h"
#include "platform/controls/KeyBox.h"
#include "platform/controls/SimpleControls.h"
#include "platform/controls/Toolbar.h"
#include "platform/db/DemoData.h"
#include "platform/db/Schema.h"
#include "platform/host/HostObject.h"
#include "platform/services/Platform.h"
#include "qx417/module/Publico.h"
#include "qx417/screen/frmQX417.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace zentaro;

namespace {

template<typename Work>
double millis(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Seconds of processor this process used: unlike the wall clock, it does not count the
// time other programs on a busy machine take, so ratios between steps stay comparable.
double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("sqlite");
    const int notes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100000;
    const QString keep = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QTemporaryDir dir;

    ConnectionUrl url = bench::benchDatabase(target, dir);
    const bool reuse = !keep.isEmpty() && url.engine == Engine::Sqlite && QFile::exists(keep);
    if (!keep.isEmpty() && url.engine == Engine::Sqlite)
        url.path = keep;
    const bench::ScratchSchema scratch {url};
    const QDate today(2026, 12, 6);
    try {
        auto connection = Connection::open(url, Connection::OpenMode::Create);
        if (reuse) {
            std::printf("engine %s, notes of %s reused\n", qPrintable(target), qPrintable(keep));
        } else {
            schema::create(*connection);
            demo::fill(*connection, {417, today, 0});
            const double filling = millis([&] { demo::addCandidateNotes(*connection, notes, 7, today); });
            std::printf("engine %s, %d candidate notes added in %.0f ms\n", qPrintable(target), notes, filling);
        }
        Platform::install(std::make_unique<Platform>(std::move(connection), QStringLiteral("ADMIN"),
                                                     std::make_shared<bench::StderrPresenter>()));
        Platform::instance().fixClock(QDateTime(today, QTime(10, 0)));

        HostObject host(QStringLiteral("QX417"), QStringLiteral("VENTAS"));
        qx417::frmQX417 screen;
        bench::openNewInvoice(screen, host);
        screen.txt_Cl_Cve_Cliente->setText(QStringLiteral("PUBLICO"));
        QCoreApplication::processEvents();

        const long before = bench::statusKb("VmRSS");
        bench::resetPeak();
        double viewTakesRows = 0;
        double cpuStart = cpuSeconds();
        const double load = millis([&] {
            screen.Controles->press(Toolbar::Option1);
            viewTakesRows = millis([] { QCoreApplication::processEvents(); });
        });
        const long after = bench::statusKb("VmRSS");
        const long peak = bench::statusKb("VmHWM");
        const int rows = screen.lvNotas->count();
        const double loadCpu = cpuSeconds() - cpuStart;
        const QString statement = qx417::publico().Sql;
        cpuStart = cpuSeconds();
        const double bare = millis([&] {
            Recordset rs = Platform::instance().connection().execute(statement);
            for (; !rs.eof(); rs.moveNext())
                for (int i = 0; i < rs.fieldCount(); ++i)
                    (void)rs.value(i);
        });
        const double bareCpu = cpuSeconds() - cpuStart;
        const double loadAgain = millis([&] { screen.Controles->press(Toolbar::Option1); QCoreApplication::processEvents(); });
        std::printf("rows loaded: %d\n", rows);
        std::printf("engine alone, same statement and rows: %.2f s\n", bare / 1000);
        std::printf("load (click to filled list): %.2f s first, %.2f s again\n", load / 1000, loadAgain / 1000);
        std::printf("of the first load, the view taking the rows in and painting: %.2f s\n", viewTakesRows / 1000);
        std::printf("load/engine ratio: %.2f\n", std::min(load, loadAgain) / bare);
        if (url.engine == Engine::Sqlite)   // PostgreSQL does its part in the server's processes
            std::printf("processor time, first load %.2f s, engine alone %.2f s: ratio %.2f\n", loadCpu, bareCpu,
                        loadCpu / bareCpu);
        std::printf("memory of the loaded list: %.1f MB (resident %.1f MB)\n", (after - before) / 1024.0, after / 1024.0);
        std::printf("peak during the first load: %.1f MB (+%.1f MB)\n", peak / 1024.0, (peak - before) / 1024.0);

        screen.ssTabVek->setTab(1);
        const double markAll = millis([&] { screen.chkMarcarN->scriptClick({}); });
        std::printf("mark all with totals: %.0f ms (total %s)\n", markAll,
                    qPrintable(screen.txtTotal->text()));
        screen.chkMarcarN->scriptClick({});
        const QString key = screen.lvNotas->key(rows / 2);
        const double oneMark = millis([&] { screen.lvNotas->scriptCheck(key, true); });
        std::printf("one check mark with totals, one row checked: %.2f ms\n", oneMark);
        screen.chkMarcarN->scriptClick({});   // every row checked
        const double oneUnmark = millis([&] { screen.lvNotas->scriptCheck(key, false); });
        std::printf("one check mark with totals, all rows checked: %.2f ms (total %s)\n", oneUnmark,
                    qPrintable(screen.txtTotal->text()));
        screen.chkMarcarN->scriptClick({});
        const double sortDown = millis([&] { emit screen.lvNotas->columnClick(7); QCoreApplication::processEvents(); });
        const double sortUp = millis([&] { emit screen.lvNotas->columnClick(7); QCoreApplication::processEvents(); });
        std::printf("sort %d rows by amount: %.0f ms descending, %.0f ms ascending\n", rows, sortDown, sortUp);
        const double scroll = millis([&] {
            for (int i = 0; i < 50; ++i) {
                screen.lvNotas->selectRows({(rows / 50) * i});
                screen.lvNotas->repaint();
            }
        });
        std::printf("scroll and repaint 50 pages: %.1f ms per page\n", scroll / 50);
    } catch (const Error &error) {
        std::fprintf(stderr, "selection_bench: %s\n", error.what());
        return 1;
    }
    Platform::uninstall();
    return 0;
}
