#pragma once

// What every recording must hold, whichever way its run ended: the header, the three start rows,
// rows of known kinds in time order, every line whole, and one end row last with the reason.
#include <QByteArrayList>
#include <QRegularExpression>
#include <QTest>

// The values of the an0 rows, in order.
inline QByteArray an0In(const QByteArray &csv)
{
    QByteArray values;
    for (const QByteArray &line : csv.split('\n')) {
        const QByteArrayList fields = line.split(',');
        if (fields.size() == 3 && fields[1] == "an0")
            values.append(char(fields[2].toInt()));
    }
    return values;
}

inline void verifyRecording(const QByteArray &csv, const QByteArray &reason, const QByteArray &an0)
{
    QVERIFY2(csv.endsWith('\n'), csv.right(200).constData());
    QByteArrayList lines = csv.split('\n');
    lines.removeLast(); // after the last line end
    QVERIFY2(lines.size() >= 5, csv.constData());
    QCOMPARE(lines[0], QByteArray("t_ms,kind,value"));
    QVERIFY2(QRegularExpression(QStringLiteral("^0\\.000,start,time=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
                 .match(QString::fromUtf8(lines[1])).hasMatch(), lines[1].constData());
    QVERIFY2(lines[2].startsWith("0.000,start,device=/dev/"), lines[2].constData());
    QCOMPARE(lines[3], QByteArray("0.000,start,version=" DEMOPANEL_VERSION));
    const QRegularExpression rowPattern(QStringLiteral("^(\\d+\\.\\d{3}),(an0|level1|level2|leds|end),(.+)$"));
    double lastT = 0;
    for (qsizetype i = 4; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = rowPattern.match(QString::fromUtf8(lines[i]));
        QVERIFY2(m.hasMatch(), lines[i].constData());
        const double t = m.captured(1).toDouble();
        QVERIFY2(t >= lastT, lines[i].constData());
        lastT = t;
        QVERIFY2((m.captured(2) == QLatin1String("end")) == (i == lines.size() - 1), lines[i].constData());
    }
    QCOMPARE(lines.last().mid(lines.last().indexOf(',') + 1), QByteArray("end,") + reason);
    QCOMPARE(an0In(csv), an0);
}
