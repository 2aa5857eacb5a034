// Times the suite's batch path (Connection::runBatch): 100,000 rows of a sales-note tax table
// in one transaction, against the same rows through one bound statement a row.
//
//   batch_bench [sqlite | postgresql://user:pass@host/db] [rows]

#include "BenchSupport.h"

#include "platform/core/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace zentaro;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("sqlite");
    const int rows = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100000;
    QTemporaryDir dir;
    const ConnectionUrl url = bench::benchDatabase(target, dir);
    const bench::ScratchSchema scratch {url};
    int status = 0;
    try {
        auto db = Connection::open(url, Connection::OpenMode::Create);
        schema::create(*db);
        QVariantList folios, ids, taxes, bases, amounts;
        for (int i = 0; i < rows; ++i) {
            folios << QStringLiteral("NB-%1").arg(i / 2, 6, 10, QLatin1Char('0'));
            ids << i % 2 + 1;
            taxes << (i % 2 ? QStringLiteral("IVA0") : QStringLiteral("IVA16"));
            bases << QStringLiteral("%1.%2").arg(100 + i % 900).arg(i % 100, 2, 10, QLatin1Char('0'));
            amounts << QStringLiteral("%1.16").arg(i % 160);
        }
        const QString insert = QStringLiteral("INSERT INTO Venta_Total_Impuesto (Vn_Folio, Vt_ID, Vt_Impuesto, "
                                              "Vt_SubTotal_Importe, Vt_Impuesto_Importe) VALUES (?, ?, ?, ?, ?)");
        QElapsedTimer timer;
        timer.start();
        {
            TransactionGuard transaction(*db);
            db->insertRows(QStringLiteral("Venta_Total_Impuesto"),
                           {QStringLiteral("Vn_Folio"), QStringLiteral("Vt_ID"), QStringLiteral("Vt_Impuesto"),
                            QStringLiteral("Vt_SubTotal_Importe"), QStringLiteral("Vt_Impuesto_Importe")},
                           {folios, ids, taxes, bases, amounts});
            transaction.commit();
        }
        const double batch = timer.nsecsElapsed() / 1e6;
        db->run(QStringLiteral("DELETE FROM Venta_Total_Impuesto"));
        const int single = std::min(rows, 10000);
        timer.restart();
        {
            TransactionGuard transaction(*db);
            for (int i = 0; i < single; ++i)
                db->run(insert, {folios[i], ids[i], taxes[i], bases[i], amounts[i]});
            transaction.commit();
        }
        const double oneByOne = timer.nsecsElapsed() / 1e6;
        std::printf("engine %s: %d rows through runBatch in %.0f ms (%.2f us a row)\n", qPrintable(target), rows, batch,
                    batch * 1000 / rows);
        std::printf("engine %s: %d rows one bound statement each in %.0f ms (%.2f us a row)\n", qPrintable(target), single,
                    oneByOne, oneByOne * 1000 / single);
    } catch (const Error &error) {
        std::fprintf(stderr, "batch_bench: %s\n", error.what());
        status = 1;
    }
    return status;
}
