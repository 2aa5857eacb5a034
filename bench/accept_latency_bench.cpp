// Times the database part of Accept (click to commit) of one global invoice of many notes
// on PostgreSQL reached through a proxy that adds a round-trip time, as a branch office
// away from its server would see it, and counts the round trips the proxy saw; SQLite of
// the same notes beside it. Two numbers of notes show whether the round trips grow with them.
//
//   accept_latency_bench [postgresql://user:pass@127.0.0.1:5432/db] [notes,...] [rtt ms,...]
//
// Defaults: 10000,2000 notes; 0,1,5,10 ms; then PostgreSQL without the proxy. The server must listen on 127.0.0.1 (the proxy
// forwards there, to the URL's port). Needs no window (runs offscreen).

#include "BenchSupport.h"
#include "LatencyProxy.h"
#include "ScreenAccept.h"

#include "platform/controls/CheckList.h"
#include "platform/controls/KeyBox.h"
#include "platform/controls/SimpleControls.h"
#include "platform/controls/Toolbar.h"
#include "platform/db/DemoData.h"
#include "platform/db/Schema.h"
#include "platform/host/HostObject.h"
#include "platform/services/Platform.h"
#include "qx417/screen/frmQX417.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace zentaro;

namespace {

const QDate kToday(2026, 12, 6);

// A database of the demo whose only candidates of the day are `notes` new notes, one tax
// row each (per note: the unit look-up, the tax rows, a DELETE and an INSERT).
void seed(const ConnectionUrl &url, int notes)
{
    auto connection = Connection::open(url, Connection::OpenMode::Create);
    schema::create(*connection);
    demo::fill(*connection, {417, kToday, 0});
    connection->run(QStringLiteral("UPDATE Venta_Encabezado SET Es_Cve_Estado = 'CA' WHERE Vn_Fecha = ? AND Fc_Folio = ''"),
                    {kToday.toString(Qt::ISODate)});
    demo::addCandidateNotes(*connection, notes, 7, kToday, QStringLiteral("S01"), QStringLiteral("MXN"), false);
    connection->run(QStringLiteral("UPDATE Variable_Configuracion SET Vc_Valor = '0' WHERE Vc_Nombre = 'FAC_ENVIAR_DOCUMENTO_EMAIL'"));
}

struct Figure
{
    double seconds = 0;
    long long roundTrips = -1;
};

// Opens the screen on `url`, loads and marks every candidate and presses Accept; the
// proxy, when given, adds `rtt` from the click on (loading the list is not timed).
Figure acceptOnce(const ConnectionUrl &url, int notes, bench::LatencyProxy *proxy, int rttMs)
{
    if (proxy)
        proxy->setRoundTrip(std::chrono::microseconds(0));
    Platform::install(std::make_unique<Platform>(Connection::open(url), QStringLiteral("ADMIN"),
                                                 std::make_shared<bench::StderrPresenter>()));
    Platform::instance().fixClock(QDateTime(kToday, QTime(10, 0)));
    // A host that does not sign: Accept ends at its commit.
    HostObject host(QStringLiteral("QX417"), QStringLiteral("VENTAS"));
    Figure figure;
    {
        qx417::frmQX417 screen;
        bench::openNewInvoice(screen, host);
        bench::loadAndMarkAll(screen, notes);

        QElapsedTimer timer;
        double committed = -1;
        long long trips = -1;
        QObject::connect(screen.Controles, &Toolbar::modeChanged, [&](bool isNew) {
            if (!isNew && committed < 0) {
                committed = timer.nsecsElapsed() / 1e9;
                trips = proxy ? proxy->roundTrips() : -1;
            }
        });
        if (proxy) {
            proxy->setRoundTrip(std::chrono::milliseconds(rttMs));
            proxy->resetCount();
        }
        timer.start();
        screen.Controles->press(Toolbar::Accept);
        if (committed < 0)
            throw Error(QStringLiteral("Accept no guardó la factura"));
        figure = {committed, trips};
        if (proxy)
            proxy->setRoundTrip(std::chrono::microseconds(0));
    }
    Platform::uninstall();
    return figure;
}

QList<int> numbers(const char *text)
{
    QList<int> list;
    for (const QString &part : QString::fromLocal8Bit(text).split(u',', Qt::SkipEmptyParts))
        list << part.toInt();
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral("postgresql://zentaro:zentaro@127.0.0.1:5432/zentaro_test");
    const QList<int> counts = numbers(argc > 2 ? argv[2] : "10000,2000");
    const QList<int> rtts = numbers(argc > 3 ? argv[3] : "0,1,5,10");
    QTemporaryDir dir;
    qputenv("ZENTARO_OUTPUT_DIR", dir.path().toLocal8Bit());
    int status = 0;
    try {
        const ConnectionUrl server = ConnectionUrl::parse(target);
        bench::LatencyProxy proxy(server.port > 0 ? server.port : 5432);
        std::printf("%8s %8s %12s %12s\n", "notes", "rtt ms", "seconds", "round trips");
        for (const int notes : counts) {
            for (const int rtt : rtts) {
                ConnectionUrl direct = server;
                direct.schema = QStringLiteral("bench_%1_%2_%3").arg(QCoreApplication::applicationPid()).arg(notes).arg(rtt);
                const bench::ScratchSchema scratch {direct};
                seed(direct, notes);
                ConnectionUrl proxied = direct;
                proxied.host = QStringLiteral("127.0.0.1");
                proxied.port = proxy.port();
                const Figure f = acceptOnce(proxied, notes, &proxy, rtt);
                std::printf("%8d %8d %12.2f %12lld   postgresql\n", notes, rtt, f.seconds, f.roundTrips);
                std::fflush(stdout);
            }
            {
                // The local socket, without the proxy in between.
                ConnectionUrl direct = server;
                direct.schema = QStringLiteral("bench_%1_%2_direct").arg(QCoreApplication::applicationPid()).arg(notes);
                const bench::ScratchSchema scratch {direct};
                seed(direct, notes);
                const Figure f = acceptOnce(direct, notes, nullptr, 0);
                std::printf("%8d %8s %12.2f %12s   postgresql, local socket\n", notes, "-", f.seconds, "-");
                std::fflush(stdout);
            }
            ConnectionUrl sqlite;
            sqlite.path = dir.filePath(QStringLiteral("bench-%1.sqlite").arg(notes));
            seed(sqlite, notes);
            const Figure f = acceptOnce(sqlite, notes, nullptr, 0);
            std::printf("%8d %8s %12.2f %12s   sqlite\n", notes, "-", f.seconds, "-");
            std::fflush(stdout);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "accept_latency_bench: %s\n", error.what());
        status = 1;
    }
    Platform::uninstall();
    return status;
}
