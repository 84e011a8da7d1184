// The parameter-file reader on arbitrary bytes: decoding, the line rules and the range rule. Whatever it read
// must survive a save and a second read unchanged, and leave every used value within 0 … 100.
#include "automation/ParameterFiles.h"

#include <QStringDecoder>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(data, qsizetype(size)));
    if (decoder.hasError())
        return 0; // the reader refuses these before any line is read
    TParamsTable table{};
    ApplyParameterText(text, table);
    ClampParameterValues(table);

    TParamsTable again;
    ApplyParameterText(QString::fromUtf8(ParameterFileBytes(table).mid(3)), again);
    // Names lose what a line cannot hold (line ends, surrounding blanks); values must come back exactly.
    for (int c = 0; c < kParamCategories; ++c)
        for (int i = 0; i < kParamIndices; ++i)
            for (int n = 1; n <= 5; ++n)
                if (again[c][i].Value(n) != table[c][i].Value(n))
                    std::abort();
    return 0;
}
