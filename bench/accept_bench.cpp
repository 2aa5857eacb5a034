// Times Accept of one global invoice of many notes (two tax rows each): from the click to
// the commit, then signing that invoice (seal and sandbox stamp) apart, the size of its XML
// and the memory peak. Replays the statements the screen composed (its trace) bare on the
// same engine, in the same run, to show how far Accept is from what the engine alone needs.
//
//   accept_bench [sqlite | postgresql://user:pass@host/db] [notes]
//
// Prints one line per figure. Needs no window (runs offscreen).

#include "BenchSupport.h"

#include "platform/controls/CheckList.h"
#include "platform/controls/KeyBox.h"
#include "platform/controls/SimpleControls.h"
#include "platform/controls/Toolbar.h"
#include "platform/core/LateBinding.h"
#include "platform/db/DemoData.h"
#include "platform/db/Schema.h"
#include "platform/db/SqliteFunctions.h"
#include "platform/host/ElectronicDocuments.h"
#include "platform/host/HostObject.h"
#include "platform/services/Platform.h"
#include "qx417/screen/frmQX417.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>

using namespace zentaro;

namespace {

// The traced statements, run on a plain Qt connection of their own inside a transaction
// that is rolled back: what the engine needs for them, without the suite around it.
double replayBare(const ConnectionUrl &url, const QStringList &statements)
{
    const QString name = QStringLiteral("bare");
    double ms = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(url.engine == Engine::Sqlite ? QStringLiteral("QSQLITE")
                                                                                  : QStringLiteral("QPSQL"), name);
        if (url.engine == Engine::Sqlite) {
            db.setDatabaseName(url.path);
        } else {
            db.setHostName(url.host);
            if (url.port > 0)
                db.setPort(url.port);
            db.setDatabaseName(url.database);
            db.setUserName(url.user);
            db.setPassword(url.password);
        }
        if (!db.open())
            throw Error(QStringLiteral("no se abrió la conexión de comparación"));
        QSqlQuery query(db);
        // The schema's rules call the suite's functions; the engine needs them to run.
        if (url.engine == Engine::Sqlite)
            sqlitefunctions::install(*static_cast<sqlite3 *const *>(db.driver()->handle().data()));
        if (url.engine == Engine::Postgres)
            query.exec(QStringLiteral("SET search_path TO \"%1\"").arg(url.schema));
        QElapsedTimer timer;
        timer.start();
        db.transaction();
        for (const QString &statement : statements) {
            // The screens' text only, as a screen would send it: the trace marks the program's
            // own statements after a tab, and the replay runs its own transaction around all.
            if (statement.contains(QLatin1String("\t-- ")) || statement.startsWith(QLatin1String("BEGIN"))
                || statement.startsWith(QLatin1String("COMMIT")) || statement.startsWith(QLatin1String("SAVEPOINT"))
                || statement.startsWith(QLatin1String("RELEASE")) || statement.startsWith(QLatin1String("SET ")))
                continue;
            QSqlQuery q(db);
            if (!q.exec(statement))
                throw Error(QStringLiteral("la repetición falló: %1").arg(statement.left(80)));
            while (q.next())
                for (int i = 0; i < q.record().count(); ++i)
                    (void)q.value(i);
        }
        ms = timer.nsecsElapsed() / 1e6;
        db.rollback();
    }
    QSqlDatabase::removeDatabase(name);
    return ms;
}

// Fills a database with the demo and `notes` candidate notes of the day, opens the screen on
// it, marks them all and presses Accept; answers the milliseconds from the click to the
// commit. The session stays installed.
double acceptOnce(const ConnectionUrl &url, HostObject &host, int notes, const QDate &today)
{
    auto connection = Connection::open(url, Connection::OpenMode::Create);
    schema::create(*connection);
    demo::fill(*connection, {417, today, 0});
    // Only the bench's notes are candidates of the day.
    connection->run(QStringLiteral("UPDATE Venta_Encabezado SET Es_Cve_Estado = 'CA' WHERE Vn_Fecha = ? AND Fc_Folio = ''"),
                    {today.toString(Qt::ISODate)});
    demo::addCandidateNotes(*connection, notes, 7, today, QStringLiteral("S01"), QStringLiteral("MXN"), true);
    connection->run(QStringLiteral("UPDATE Variable_Configuracion SET Vc_Valor = '0' WHERE Vc_Nombre = 'FAC_ENVIAR_DOCUMENTO_EMAIL'"));
    Platform::install(std::make_unique<Platform>(std::move(connection), QStringLiteral("ADMIN"),
                                                 std::make_shared<bench::StderrPresenter>()));
    Platform::instance().fixClock(QDateTime(today, QTime(10, 0)));

    qx417::frmQX417 screen;
    screen.setPadre(&host);
    screen.resize(1280, 800);
    screen.show();
    screen.activateScreen();
    screen.Controles->press(Toolbar::New);
    screen.txt_Cl_Cve_Cliente->scriptType(QStringLiteral("PUBLICO"));
    screen.txt_Cl_Cve_Cliente->scriptEnter();
    screen.Controles->press(Toolbar::Option1);
    screen.chkMarcarN->scriptClick({});
    if (screen.lvNotas->count() != notes)
        throw Error(QStringLiteral("se cargaron %1 notas en lugar de %2").arg(screen.lvNotas->count()).arg(notes));

    QElapsedTimer timer;
    double committed = -1;
    QObject::connect(screen.Controles, &Toolbar::modeChanged, [&](bool isNew) {
        if (!isNew && committed < 0)
            committed = timer.nsecsElapsed() / 1e6;
    });
    timer.start();
    screen.Controles->press(Toolbar::Accept);
    if (committed < 0)
        throw Error(QStringLiteral("Accept no guardó la factura"));
    return committed;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("sqlite");
    const int notes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    QTemporaryDir dir;
    qputenv("ZENTARO_OUTPUT_DIR", dir.path().toLocal8Bit());

    // The statements are traced on a twin database, so that the timed Accept writes no trace.
    const ConnectionUrl url = bench::benchDatabase(target, dir);
    ConnectionUrl twin = url;
    if (twin.engine == Engine::Sqlite)
        twin.path = dir.filePath(QStringLiteral("twin.sqlite"));
    else
        twin.schema += QStringLiteral("_twin");
    const bench::ScratchSchema scratch {url}, twinScratch {twin};
    const QDate today(2026, 12, 6);
    int status = 0;
    try {
        // A host that does not sign: Accept stops after its commit, and signing is timed apart.
        HostObject host(QStringLiteral("QX417"), QStringLiteral("VENTAS"));
        const QString trace = dir.filePath(QStringLiteral("trace.sql"));
        qputenv("ZENTARO_SQL_TRACE", trace.toLocal8Bit());
        acceptOnce(twin, host, notes, today);
        qunsetenv("ZENTARO_SQL_TRACE");
        Platform::uninstall();

        const long rssBefore = bench::statusKb("VmRSS");
        const double committed = acceptOnce(url, host, notes, today);
        std::printf("engine %s, %d notes\n", qPrintable(target), notes);
        std::printf("accept, click to commit: %.0f ms\n", committed);

        QFile traced(trace);
        traced.open(QIODevice::ReadOnly);
        QStringList statements;
        for (const QByteArray &line : traced.readAll().split('\n'))
            if (!line.isEmpty())
                statements << QString::fromUtf8(line).replace(QLatin1String("\\n"), QLatin1String("\n"));
        const double bare = replayBare(url, statements);
        std::printf("bare replay of the screens' statements among the %d traced: %.0f ms (accept/bare ratio %.2f)\n",
                    int(statements.size()), bare, committed / bare);

        installElectronicDocuments(host);
        Connection &db = Platform::instance().connection();
        const QString folio = db.select(QStringLiteral("SELECT max(Fc_Folio) FROM Factura WHERE Fc_Serie = 'FG'")).textAt(0);
        QElapsedTimer timer;
        timer.start();
        const QString signError =
            latebound::call(&host, "FirmaDocumento", {db.defaultDatabase() + QStringLiteral("|6|") + folio}).toString();
        const double signing = timer.nsecsElapsed() / 1e6;
        if (!signError.isEmpty())
            throw Error(signError);
        const qint64 xmlBytes = db.select(QStringLiteral("SELECT Cd_XML FROM Comprobante_Digital WHERE Cd_Documento = ?"),
                                          {folio}).textAt(0).toUtf8().size();
        std::printf("signing %s (seal + sandbox stamp): %.0f ms, XML %.1f KB\n", qPrintable(folio), signing, xmlBytes / 1024.0);
        std::printf("memory: peak resident %.1f MB (%.1f MB before Accept)\n", bench::statusKb("VmHWM") / 1024.0,
                    rssBefore / 1024.0);
    } catch (const Error &error) {
        std::fprintf(stderr, "accept_bench: %s\n", error.what());
        status = 1;
    }
    Platform::uninstall();
    return status;
}
