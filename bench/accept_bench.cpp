// Times Accept of one global invoice of many notes (two tax rows each): from the click to
// the commit, then signing that invoice (seal and sandbox stamp) apart, the size of its XML
// and the memory peak. Replays the statements the screen composed (its trace) bare on the
// same engine, in the same run, to show how far Accept is from what the engine alone needs.
//
// With "clerk", times instead what the clerk waits for: one Accept from the click until the
// screen is free again, with each step after the commit (signing, the sandbox PAC's stamp,
// the PDF, the mail to the outbox) timed on its own.
//
//   accept_bench [sqlite | postgresql://user:pass@host/db] [notes] [clerk]
//
// Prints one line per figure. Needs no window (runs offscreen).

#include "ScreenAccept.h"

#include "platform/cfdi/Pac.h"
#include "platform/components/stamping/DocumentSigner.h"
#include "platform/core/LateBinding.h"
#include "platform/db/SqliteFunctions.h"
#include "platform/host/ElectronicDocuments.h"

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

// Marks the moments the screen reports its PDF written and its mail sent.
class StepClock : public bench::StderrPresenter
{
public:
    QElapsedTimer timer;
    double output = -1;
    double mailed = -1;

    double cpuStart = 0;
    double outputCpu = -1;
    double mailedCpu = -1;

    void start()
    {
        cpuStart = bench::threadCpuMs();
        timer.start();
    }
    double now() const { return timer.nsecsElapsed() / 1e6; }
    double cpu() const { return bench::threadCpuMs() - cpuStart; }
    void reportOutput(const QString &) override
    {
        output = now();
        outputCpu = cpu();
    }
    void reportMail(const QString &, const QString &) override
    {
        mailed = now();
        mailedCpu = cpu();
    }
};

// The PAC of the configuration, with the time spent in its stamp counted apart.
class TimedPac : public cfdi::Pac
{
public:
    explicit TimedPac(std::shared_ptr<cfdi::Pac> inner) : m_inner(std::move(inner)) {}
    double stampMs = 0;

    cfdi::StampResult stamp(const QByteArray &xml) override
    {
        return timed([&] { return m_inner->stamp(xml); });
    }
    cfdi::StampResult existingStamp(const QByteArray &xml) override
    {
        return timed([&] { return m_inner->existingStamp(xml); });
    }
    cfdi::CancellationResult cancel(const cfdi::CancellationRequest &request) override { return m_inner->cancel(request); }
    cfdi::CancellationResult cancellationStatus(const cfdi::CancellationRequest &request) override
    {
        return m_inner->cancellationStatus(request);
    }

private:
    template <typename Call>
    cfdi::StampResult timed(Call call)
    {
        QElapsedTimer timer;
        timer.start();
        cfdi::StampResult result = call();
        stampMs += timer.nsecsElapsed() / 1e6;
        return result;
    }
    std::shared_ptr<cfdi::Pac> m_inner;
};

// One Accept as the clerk sees it: a signing host, the e-mail setting on, the mail going
// to an outbox folder. Prints each step and the total from the click.
void clerkAccept(const ConnectionUrl &url, const QString &target, int notes, const QTemporaryDir &dir)
{
    auto clock = std::make_shared<StepClock>();
    HostObject host(QStringLiteral("QX417"), QStringLiteral("VENTAS"));
    std::shared_ptr<TimedPac> pac;
    double signStart = -1, signEnd = -1, signStartCpu = -1, signEndCpu = -1;
    bench::ScreenAcceptOptions options;
    options.notes = notes;
    options.mail = true;
    options.presenter = clock;
    const auto clicked = [&] {
        Connection &db = Platform::instance().connection();
        db.run(QStringLiteral("UPDATE Variable_Configuracion SET Vc_Valor = ? WHERE Vc_Nombre = 'MAIL_SMTP_URL'"),
               {QStringLiteral("file:") + dir.filePath(QStringLiteral("outbox"))});
        pac = std::make_shared<TimedPac>(DocumentSigner::configuredPac());
        host.setSigner([&](const QString &request) {
            signStart = clock->now();
            signStartCpu = clock->cpu();
            const QString refused = DocumentSigner(pac).sign(request);
            signEnd = clock->now();
            signEndCpu = clock->cpu();
            return refused;
        });
        clock->start();
    };
    const double committed = bench::acceptOnScreen(url, host, options, clicked);
    const double total = clock->now();
    const double totalCpu = clock->cpu();
    if (signEnd < 0 || clock->output < 0 || clock->mailed < 0)
        throw Error(QStringLiteral("Accept no firmó, no imprimió o no envió la factura (firma %1, PDF %2, correo %3)")
                        .arg(signEnd)
                        .arg(clock->output)
                        .arg(clock->mailed));
    std::printf("engine %s, %d notes, as the clerk waits for it (wall clock; processor time of the screen's "
                "thread in brackets)\n",
                qPrintable(target), notes);
    std::printf("click to commit: %.0f ms\n", committed);
    std::printf("commit to signing (screen emptied): %.0f ms\n", signStart - committed);
    std::printf("signing: %.0f ms [%.0f], of which the sandbox PAC's stamp %.0f ms\n", signEnd - signStart,
                signEndCpu - signStartCpu, pac->stampMs);
    std::printf("PDF written: %.0f ms [%.0f]\n", clock->output - signEnd, clock->outputCpu - signEndCpu);
    std::printf("mail written to the outbox: %.0f ms [%.0f]\n", clock->mailed - clock->output,
                clock->mailedCpu - clock->outputCpu);
    std::printf("click to screen free: %.0f ms [%.0f]\n", total, totalCpu);
    std::printf("memory: peak resident %.1f MB\n", bench::statusKb("VmHWM") / 1024.0);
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
    if (argc > 3 && QByteArray(argv[3]) == "clerk") {
        try {
            clerkAccept(url, target, notes, dir);
        } catch (const Error &error) {
            std::fprintf(stderr, "accept_bench: %s\n", error.what());
            status = 1;
        }
        Platform::uninstall();
        return status;
    }
    try {
        // A host that does not sign: Accept stops after its commit, and signing is timed apart.
        HostObject host(QStringLiteral("QX417"), QStringLiteral("VENTAS"));
        const QString trace = dir.filePath(QStringLiteral("trace.sql"));
        qputenv("ZENTARO_SQL_TRACE", trace.toLocal8Bit());
        bench::acceptOnScreen(twin, host, {notes, today});
        qunsetenv("ZENTARO_SQL_TRACE");
        Platform::uninstall();

        const long rssBefore = bench::statusKb("VmRSS");
        const double committed = bench::acceptOnScreen(url, host, {notes, today});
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
