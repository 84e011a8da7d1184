#include "automation/ParameterFiles.h"

#include "app/core/ImageFiles.h"
#include "engine/EffectCatalog.h"
#include "i18n/U_dictionary.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

namespace {

// A parameter file is about 40 KB; anything far larger is not one, and reading it whole would only eat memory.
constexpr qint64 kMaxParameterFileBytes = 64 * 1024 * 1024;

// Splits at CR LF, CR or LF.
QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// A whole decimal number with an optional sign that fits in 32 bits.
bool ParseInteger(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok, 10);
    return ok;
}

// Which field of a record a key names: 1 … 5, or 0 for none. Keys compare exactly, case included.
int FieldNumber(const QString &key, QLatin1StringView prefix)
{
    if (key.size() != prefix.size() + 1 || !key.startsWith(prefix))
        return 0;
    const QChar digit = key.back();
    return digit >= QLatin1Char('1') && digit <= QLatin1Char('5') ? digit.unicode() - '0' : 0;
}

} // namespace

QByteArray ParameterFileBytes(const TParamsTable &Params)
{
    QString text;
    text.reserve(64 * 1024);
    const QLatin1StringView eol("\r\n");
    text += QLatin1StringView("# Drawvista Parameters File") + eol;
    text += QLatin1StringView("# Format: [Effect_Category_Index]") + eol;
    text += eol;
    for (int c = 0; c < kParamCategories; ++c) {
        for (int i = 0; i < kParamIndices; ++i) {
            const TParameters &record = Params[c][i];
            text += QStringLiteral("[Effect_%1_%2]").arg(c).arg(i) + eol;
            for (int n = 1; n <= 5; ++n)
                text += QStringLiteral("Name%1=").arg(n) + record.Name(n) + eol;
            for (int n = 1; n <= 5; ++n)
                text += QStringLiteral("Value%1=%2").arg(n).arg(record.Value(n)) + eol;
            text += eol;
        }
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool SaveParameters(const QString &FileName, const TParamsTable &Params, QString *error)
{
    // Through the same temporary file as pictures: a signal during the write leaves no stray temporary behind.
    return WriteFileReplacing(FileName, ParameterFileBytes(Params), error);
}

ParameterFileLoad LoadParameters(const QString &FileName, TParamsTable &Params, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return ParameterFileLoad::Failed;
    };
    if (!QFileInfo::exists(FileName))
        return ParameterFileLoad::NoFile;

    // The whole file is read and decoded before any line is used, so a failure leaves the table as it was.
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // Read with a cap rather than trusting size(): devices and pipes report 0.
    const QByteArray bytes = file.read(kMaxParameterFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (bytes.size() > kMaxParameterFileBytes)
        return fail(QStringLiteral("The file is too large to be a parameter file."));

    // Stateless, so a sequence cut off at the end counts as an error too; a leading byte-order mark is dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return fail(QStringLiteral("The file is not valid UTF-8 text."));

    ApplyParameterText(text, Params);
    return ParameterFileLoad::Loaded;
}

void ApplyParameterText(const QString &Text, TParamsTable &Params)
{
    TParameters *slot = nullptr; // none until a valid header
    const QLatin1StringView effectPrefix("Effect_");
    for (const QString &rawLine : SplitLines(Text)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;

        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString inner = line.mid(1, line.size() - 2);
            const QStringList parts = inner.split(QLatin1Char('_'));
            if (!inner.startsWith(effectPrefix) || parts.size() != 3)
                continue; // not a slot header: the lines after it stay with the slot before
            int c = 0, i = 0;
            // A header naming no valid slot (out of range, or not numbers) sends the lines after it nowhere.
            if (ParseInteger(parts[1], &c) && ParseInteger(parts[2], &i) && c >= 0 && c < kParamCategories && i >= 0 &&
                i < kParamIndices)
                slot = &Params[c][i];
            else
                slot = nullptr;
            continue;
        }

        if (!slot)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 1)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (const int n = FieldNumber(key, QLatin1StringView("Name"))) {
            slot->Name(n) = value;
        } else if (const int m = FieldNumber(key, QLatin1StringView("Value"))) {
            int number = 0;
            slot->Value(m) = ParseInteger(value, &number) ? number : 0;
        }
    }
}

QStringList ClampParameterValues(TParamsTable &Params)
{
    QStringList warnings;
    for (const EffectDefinition *effect : RegisteredEffects()) {
        TParameters *record = FindParams(Params, effect->number);
        if (!record)
            continue;
        for (int n = 1; n <= 5; ++n) {
            const int value = record->Value(n);
            const int used = std::clamp(value, 0, 100);
            if (used == value)
                continue;
            record->Value(n) = used;
            warnings << QStringLiteral("%1, %2: %3 is outside 0 … 100; %4 is used.")
                            .arg(QString::fromUtf8(effect->messageName), record->Name(n).isEmpty() ? QStringLiteral("value %1").arg(n) : record->Name(n))
                            .arg(value)
                            .arg(used);
        }
    }
    return warnings;
}

QString ParametersSavedMessage()
{
    return Translate(QStringLiteral("Parameters saved successfully!"));
}

QString SaveParametersErrorMessage(const QString &reason)
{
    return Translate(QStringLiteral("Error saving parameters: ")) + reason;
}

QString LoadParametersErrorMessage(const QString &reason)
{
    return Translate(QStringLiteral("Error loading parameters: ")) + reason;
}

QString LoadParametersDialogTitle()
{
    return Translate(QStringLiteral("Load Parameters"));
}

QString SaveParametersDialogTitle()
{
    return Translate(QStringLiteral("Save Parameters"));
}

QString ParameterFileDialogFilter()
{
    return QStringLiteral("Drawvista Parameters (*.dvk);;All Files (*.*)");
}
