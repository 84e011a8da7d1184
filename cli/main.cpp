// drawvista-cli: the effect engine without a window.

#include "app/core/Document.h"
#include "app/core/Frames.h"
#include "app/core/ImageFiles.h"
#include "automation/BatchNaming.h"
#include "automation/ParameterFiles.h"
#include "cli/InputSeed.h"
#include "cli/InputSelection.h"
#include "cli/RunSummary.h"
#include "engine/Graphics.h"
#include "resources/U_repository.h"

#include <QColor>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

namespace {

// Writes one line in the local 8-bit encoding and flushes it at once, so stderr progress and
// stdout summary lines reach a pipe as they happen.
void PrintLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

// A string that parses as an integer is looked up only by number, so "300" never matches a name.
// Otherwise the first registered effect whose message name or list text matches case-insensitively
// wins. The result is null when nothing matches.
const EffectDefinition *EffectFromArgument(const QString &argument)
{
    bool isNumber = false;
    const int number = argument.toInt(&isNumber);
    if (isNumber)
        return FindEffect(number);
    for (const EffectDefinition *effect : RegisteredEffects())
        if (argument.compare(QString::fromUtf8(effect->messageName), Qt::CaseInsensitive) == 0 ||
            argument.compare(QString::fromUtf8(effect->listText), Qt::CaseInsensitive) == 0)
            return effect;
    return nullptr;
}

// Prints one tab-separated line per registered effect: its number, its message name, and five
// name=value slots from the given table. main loads any --dvk file before calling this, so its
// values show. An effect with no record gets an empty slot field, and one with no body is marked
// unavailable.
void ListEffects(const TParamsTable &Params)
{
    for (const EffectDefinition *effect : RegisteredEffects()) {
        QStringList slotTexts;
        if (const TParameters *record = FindParams(Params, effect->number))
            for (int n = 1; n <= 5; ++n)
                slotTexts << QStringLiteral("%1=%2").arg(record->Name(n)).arg(record->Value(n));
        PrintLine(stdout, QStringLiteral("%1\t%2\t%3%4")
                              .arg(effect->number)
                              .arg(QString::fromUtf8(effect->messageName))
                              .arg(slotTexts.join(QStringLiteral(", ")))
                              .arg(effect->body ? QString() : QStringLiteral("\t(not available yet)")));
    }
}

// The inputs named on the command line and in --from-list, then the --shard of them. False (after saying
// why on stderr) when the list cannot be read or the shard is malformed.
// outputs receives each input's batch name in outputDir, given over the whole list before the shard so every
// shard names a file alike; inputs whose usual name is taken are said on stderr.
bool CollectInputs(const QCommandLineParser &parser, const QCommandLineOption &listOption, const QCommandLineOption &shardOption,
                   const QString &outputDir, QStringList *inputs, QStringList *outputs, qsizetype *allInputCount)
{
    *inputs = parser.positionalArguments();
    // Listed paths are appended after the positional ones, so positions, and with them shards,
    // count the command-line inputs first.
    if (parser.isSet(listOption)) {
        QString error;
        if (!ReadInputList(parser.value(listOption), inputs, &error)) {
            PrintLine(stderr, QStringLiteral("%1: %2").arg(parser.value(listOption), error));
            return false;
        }
    }
    *allInputCount = inputs->size();
    *outputs = BatchOutputNames(*inputs, outputDir);
    // Both lists are cut with the same shard, so inputs[i] and outputs[i] stay paired.
    if (parser.isSet(shardOption)) {
        const std::optional<InputShard> shard = ParseInputShard(parser.value(shardOption));
        if (!shard) {
            PrintLine(stderr, QStringLiteral("--shard takes K/N with 0 <= K < N, for example 0/4."));
            return false;
        }
        *inputs = TakeShard(*inputs, *shard);
        *outputs = TakeShard(*outputs, *shard);
    }
    // This is only a warning: the input is still written, under the substituted name.
    for (qsizetype i = 0; i < inputs->size(); ++i)
        if (outputs->at(i) != BatchOutputName(inputs->at(i), outputDir))
            PrintLine(stderr, QStringLiteral("%1 is written to %2: its usual name is taken by another input or its result.")
                                  .arg(inputs->at(i), outputs->at(i)));
    return true;
}

// A margin: empty keeps the value given; else a whole number 0 … 2500.
bool ParseMargin(const QString &text, int *margin)
{
    // Whitespace-only counts as empty, so for "name,,red" and "name, ,red" the margin keeps its
    // default and the colour is still read.
    if (text.trimmed().isEmpty())
        return true;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // "3000" and "12px" (which toInt cannot parse) both fail and leave the margin unchanged.
    if (!ok || value < 0 || value > 2500)
        return false;
    *margin = value;
    return true;
}

// A colour: empty keeps the value given; else #RRGGBB, #AARRGGBB or a colour name.
bool ParseColour(const QString &text, QRgb *colour)
{
    if (text.trimmed().isEmpty())
        return true;
    // Anything QColor cannot parse fails and leaves the colour unchanged.
    const QColor parsed(text.trimmed());
    if (!parsed.isValid())
        return false;
    *colour = parsed.rgba();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is chosen only when none is set, so the tool runs without a display.
    // It must be set before the application object is built, since the platform is read at
    // construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("drawvista-cli"));
    QGuiApplication::setApplicationVersion(QStringLiteral(DRAWVISTA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Applies a Drawvista effect to pictures. Without inputs, the built-in default picture is used.\n"
        "Progress goes to stderr; stdout gets one line per input: done, skipped or failed, the input, the output\n"
        "and the seconds taken or the reason, separated by tabs. Exit status: 0 when every input was done or\n"
        "skipped, 1 when any failed (the others are still done), 2 for a mistake on the command line."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listOption(QStringLiteral("list-effects"), QStringLiteral("List the effects and their parameters."));
    const QCommandLineOption effectOption(QStringLiteral("effect"), QStringLiteral("Effect number or name."), QStringLiteral("effect"));
    const QCommandLineOption paramsOption(QStringLiteral("params"), QStringLiteral("Five slider values, comma-separated."), QStringLiteral("a,b,c,d,e"));
    const QCommandLineOption dvkOption(QStringLiteral("dvk"), QStringLiteral("Parameter file (.dvk) to take the effect's values from; --params wins over it."), QStringLiteral("file"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed for the random generator, for reproducible results (0 to 4294967295). Each input is rendered with a seed derived from this one and its file name without the folder, so its result does not depend on the other inputs."), QStringLiteral("n"));
    const QCommandLineOption qualityOption(QStringLiteral("quality"), QStringLiteral("Encoder quality (default 80)."), QStringLiteral("q"), QStringLiteral("80"));
    const QCommandLineOption outputOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("Output file (one input only)."), QStringLiteral("file"));
    const QCommandLineOption outputDirOption(QStringLiteral("output-dir"), QStringLiteral("Folder for the outputs (default: beside each input)."), QStringLiteral("dir"));
    const QCommandLineOption textureOption(QStringLiteral("texture"), QStringLiteral("Texture laid over the result, as the window does (default Paper,50,1)."), QStringLiteral("name[,strength[,scale]]"));
    const QCommandLineOption noTextureOption(QStringLiteral("no-texture"), QStringLiteral("No texture over the result."));
    const QCommandLineOption frameOption(QStringLiteral("frame"), QStringLiteral("Frame laid around the result after the effect and the texture: a built-in frame (1 to 7) or a picture file with a transparent window, the margin in pixels (default 150) and its colour (#RRGGBB, #AARRGGBB or a colour name; default white)."), QStringLiteral("name[,margin[,colour]]"));
    const QCommandLineOption brushstrokeFrameOption(QStringLiteral("brushstroke-frame"), QStringLiteral("Painted brushstroke border of that width and colour (default white) around the result, after the effect, the texture and any --frame."), QStringLiteral("margin[,colour]"));
    const QCommandLineOption fromListOption(QStringLiteral("from-list"), QStringLiteral("Also convert the pictures listed in file, one path a line (- reads standard input)."), QStringLiteral("file"));
    const QCommandLineOption shardOption(QStringLiteral("shard"), QStringLiteral("Convert only the inputs whose position (from 0) modulo N is K."), QStringLiteral("K/N"));
    const QCommandLineOption skipExistingOption(QStringLiteral("skip-existing"), QStringLiteral("Leave inputs whose output file already exists."));
    const QCommandLineOption allowDamagedOption(QStringLiteral("allow-damaged"), QStringLiteral("Render what could be read of damaged or incomplete files instead of refusing them."));
    parser.addOptions({listOption, effectOption, paramsOption, dvkOption, seedOption, qualityOption, outputOption, outputDirOption,
                       textureOption, noTextureOption, frameOption, brushstrokeFrameOption, fromListOption, shardOption,
                       skipExistingOption, allowDamagedOption});
    parser.addPositionalArgument(QStringLiteral("inputs"), QStringLiteral("Pictures to convert."), QStringLiteral("[inputs...]"));
    // Qt handles --help, --version and unknown options here, exiting before any file is touched.
    parser.process(app);

    Document document; // its parameter table starts with every effect's defaults
    document.setKeepsHistory(false);
    // The parameter file is loaded before --list-effects, so the listing shows its values. It is
    // also loaded before the effect's values are copied into values below.
    if (parser.isSet(dvkOption)) {
        const QString dvkPath = parser.value(dvkOption);
        QString error;
        switch (LoadParameters(dvkPath, document.Params, &error)) {
        case ParameterFileLoad::Loaded:
            // Out-of-range values are clamped rather than refused, and each clamp is only a
            // warning.
            for (const QString &warning : ClampParameterValues(document.Params))
                PrintLine(stderr, QStringLiteral("%1: %2").arg(dvkPath, warning));
            break;
        case ParameterFileLoad::NoFile:
            PrintLine(stderr, QStringLiteral("%1: the parameter file does not exist.").arg(dvkPath));
            return 2;
        case ParameterFileLoad::Failed:
            PrintLine(stderr, QStringLiteral("%1: %2").arg(dvkPath, LoadParametersErrorMessage(error)));
            return 2;
        }
    }
    if (parser.isSet(listOption)) {
        ListEffects(document.Params);
        return 0;
    }
    // This stays empty without --seed, and then SetRandomizeSeedOverride is never called.
    std::optional<uint32_t> runSeed;
    if (parser.isSet(seedOption)) {
        bool ok = false;
        // toUInt covers exactly 0 to 4294967295, so "-1" and "4294967296" fail the ok check.
        runSeed = parser.value(seedOption).toUInt(&ok);
        if (!ok) {
            PrintLine(stderr, QStringLiteral("--seed takes a whole number from 0 to 4294967295."));
            return 2;
        }
    }

    const QString effectArgument = parser.value(effectOption);
    // Without --effect, or with an empty one, effect 300 is used.
    const EffectDefinition *effect = EffectFromArgument(effectArgument.isEmpty() ? QStringLiteral("300") : effectArgument);
    if (!effect) {
        PrintLine(stderr, QStringLiteral("Unknown effect: %1 (see --list-effects)").arg(effectArgument));
        return 2;
    }
    // A registered effect with no body can be listed but not run.
    if (!effect->body) {
        PrintLine(stderr, QStringLiteral("The effect \"%1\" is not available yet.").arg(QString::fromUtf8(effect->messageName)));
        return 2;
    }

    // The slider values start from the effect's record in the table, which holds its defaults or
    // the --dvk values. They stay 0 when the effect has no record.
    int values[5] = {0, 0, 0, 0, 0};
    if (const TParameters *record = FindParams(document.Params, effect->number))
        for (int n = 1; n <= 5; ++n)
            values[n - 1] = record->Value(n);
    // --params replaces all five values at once. A short list such as "10,20" is refused rather
    // than merged with the defaults.
    if (parser.isSet(paramsOption)) {
        const QStringList parts = parser.value(paramsOption).split(QLatin1Char(','));
        if (parts.size() != 5) {
            PrintLine(stderr, QStringLiteral("--params needs five comma-separated values."));
            return 2;
        }
        // Each value is trimmed, so "10, 20, 30, 40, 50" works. The first bad value ends the run
        // with exit status 2.
        for (int i = 0; i < 5; ++i) {
            bool ok = false;
            values[i] = parts[i].trimmed().toInt(&ok);
            if (!ok) {
                PrintLine(stderr, QStringLiteral("Not a whole number in --params: %1").arg(parts[i]));
                return 2;
            }
            if (values[i] < 0 || values[i] > 100) {
                PrintLine(stderr, QStringLiteral("Out of range in --params: %1 (slider values go from 0 to 100)").arg(parts[i].trimmed()));
                return 2;
            }
        }
    }
    bool qualityOk = false;
    // The option has a default of "80", so a value is always present. "abc" and "101" are refused.
    const int quality = parser.value(qualityOption).toInt(&qualityOk);
    if (!qualityOk || quality < 0 || quality > 100) {
        PrintLine(stderr, QStringLiteral("--quality takes a value from 0 to 100."));
        return 2;
    }

    // The texture overlay follows the window's start-up state unless told otherwise.
    document.selectDefaultTexture();
    // The texture is on unless --no-texture is given. With both options, the named texture is
    // still checked and stored, but the overlay stays off.
    document.AddTextureOn = !parser.isSet(noTextureOption);
    if (parser.isSet(textureOption)) {
        const QStringList parts = parser.value(textureOption).split(QLatin1Char(','));
        bool strengthOk = true, scaleOk = true;
        // A missing strength or scale falls back to 50 or 1. "Paper,,2" fails, because an empty
        // field does not parse as a float.
        const float strength = parts.size() > 1 ? parts[1].trimmed().toFloat(&strengthOk) : 50.0f;
        const float scale = parts.size() > 2 ? parts[2].trimmed().toFloat(&scaleOk) : 1.0f;
        // The scale test is written negated, so a NaN scale, which fails both comparisons, is
        // refused too.
        if (parts.size() > 3 || !strengthOk || !scaleOk || strength < 0 || strength > 100 || !(scale >= 0.1f && scale <= 10.0f)) {
            PrintLine(stderr, QStringLiteral("--texture takes NAME[,STRENGTH 0-100[,SCALE 0.1-10]]."));
            return 2;
        }
        // The name is trimmed. An unknown name is answered with every texture the repository
        // knows.
        if (!document.selectTexture(parts[0].trimmed())) {
            QStringList names;
            for (const RepositoryItem &item : document.Repository.textureList())
                names << item.name;
            PrintLine(stderr, QStringLiteral("Unknown texture: %1 (one of %2)").arg(parts[0], names.join(QStringLiteral(", "))));
            return 2;
        }
        // Strength and scale are stored only with --texture; otherwise the document's own values
        // stand.
        document.StoredTextureStrength = strength;
        document.StoredTextureScale = scale;
    }

    // Frames: checked here, laid around each result after the effect.
    QImage frame;
    // A --frame without a margin or colour keeps these: a white margin of 150 pixels.
    int frameMargin = 150;
    QRgb frameColour = 0xFFFFFFFF;
    if (parser.isSet(frameOption)) {
        const QStringList parts = parser.value(frameOption).split(QLatin1Char(','));
        // parts.value gives an empty string past the end, so "3" and "3,200" both parse and keep
        // the defaults for what is left out.
        if (parts.size() > 3 || !ParseMargin(parts.value(1), &frameMargin) || !ParseColour(parts.value(2), &frameColour)) {
            PrintLine(stderr, QStringLiteral("--frame takes NAME[,MARGIN 0-2500[,COLOUR]]."));
            return 2;
        }
        const QString name = parts[0].trimmed();
        QStringList names;
        // Built-in names match case-insensitively, and the last match wins. Every name is gathered
        // for the error message.
        for (const RepositoryItem &item : document.Repository.frameList()) {
            names << item.name;
            if (item.name.compare(name, Qt::CaseInsensitive) == 0)
                frame = item.picture;
        }
        // A file is tried only when no built-in name matched, so a file named like a built-in
        // frame is never read.
        if (frame.isNull() && QFileInfo(name).isFile()) {
            const DecodeResult decoded = DecodeImageFile(name);
            // A frame file that cannot be decoded is a command-line mistake, exit status 2, before
            // any input is touched.
            if (!decoded) {
                PrintLine(stderr, QStringLiteral("%1: %2").arg(name, decoded.error));
                return 2;
            }
            frame = decoded.image;
        }
        if (frame.isNull()) {
            PrintLine(stderr, QStringLiteral("Unknown frame: %1 (one of %2, or a picture file)").arg(name, names.join(QStringLiteral(", "))));
            return 2;
        }
    }
    // -1 means no brushstroke border. Any parsed margin, 0 included, turns the border on.
    int strokeMargin = -1;
    QRgb strokeColour = 0xFFFFFFFF;
    if (parser.isSet(brushstrokeFrameOption)) {
        const QStringList parts = parser.value(brushstrokeFrameOption).split(QLatin1Char(','));
        // Unlike --frame, the margin is required: an empty first field would leave -1 and is
        // refused.
        if (parts.size() > 2 || parts[0].trimmed().isEmpty() || !ParseMargin(parts[0], &strokeMargin) ||
            !ParseColour(parts.value(1), &strokeColour)) {
            PrintLine(stderr, QStringLiteral("--brushstroke-frame takes MARGIN 0-2500[,COLOUR]."));
            return 2;
        }
    }

    QStringList inputs, outputs;
    qsizetype allInputCount = 0;
    const QString outputDir = parser.value(outputDirOption);
    if (!CollectInputs(parser, fromListOption, shardOption, outputDir, &inputs, &outputs, &allInputCount))
        return 2;
    // This is checked against the count before sharding, so -o with two inputs is refused even
    // when this shard holds one.
    if (parser.isSet(outputOption) && allInputCount > 1) {
        PrintLine(stderr, QStringLiteral("-o takes one input; use --output-dir for several."));
        return 2;
    }
    // mkpath also succeeds when the folder already exists.
    if (!outputDir.isEmpty() && !QDir().mkpath(outputDir)) {
        PrintLine(stderr, QStringLiteral("Cannot create the folder %1").arg(outputDir));
        return 2;
    }
    // Both calls come after every argument check, so a command-line mistake returns before either
    // is done.
    RemoveTemporaryFilesOnSignals();
    StartPoolThreads();

    QString effectName = QString::fromUtf8(effect->messageName);
    // Progress overwrites one stderr line by starting with a carriage return, and percentages
    // outside 0 to 100 are ignored. effectName is captured by reference, so the brushstroke
    // border's progress can show its own name.
    document.onProgress = [&effectName](int percent) {
        if (percent >= 0 && percent <= 100)
            std::fprintf(stderr, "\r%s: %3d%%", effectName.toLocal8Bit().constData(), percent);
    };

    int failures = 0;
    // The built-in picture only when no input was asked for at all: an empty list or shard does nothing.
    const bool defaultPicture = allInputCount == 0 && !parser.isSet(fromListOption);
    // The default picture is one empty path in the work list. An empty input stands for it
    // throughout the loop.
    const QStringList work = defaultPicture ? QStringList{QString()} : inputs;
    for (qsizetype index = 0; index < work.size(); ++index) {
        const QString &input = work[index];
        const QString shownInput = input.isEmpty() ? QStringLiteral("(default picture)") : input;
        // -o wins. Otherwise the default picture goes to a fixed name in the output folder or the
        // current folder, and any other input takes its precomputed batch name.
        const QString output = parser.isSet(outputOption) ? parser.value(outputOption)
                               : input.isEmpty() ? QDir(outputDir.isEmpty() ? QDir::currentPath() : outputDir).filePath(QStringLiteral("Drawvista_default_DV.png"))
                                                 : outputs[index];
        // Each failure is reported twice, in full on stderr and as a summary line, and is counted
        // for the exit status. The caller then moves on to the next input.
        auto failed = [&](const QString &path, const QString &error) {
            PrintLine(stderr, QStringLiteral("%1: %2").arg(path, error));
            PrintLine(stdout, SummaryLine(InputOutcome::Failed, shownInput, output, error));
            ++failures;
        };
        // This test only asks whether the output file exists, and it runs before decoding, so a
        // skipped input costs no render.
        if (parser.isSet(skipExistingOption) && QFileInfo(output).isFile()) {
            PrintLine(stdout, SummaryLine(InputOutcome::Skipped, shownInput, output, QStringLiteral("exists")));
            continue;
        }
        QElapsedTimer timer;
        timer.start();
        QString error;
        // Where the result goes is checked first: a render is never thrown away for want of a place to put it.
        if (!CheckOutputPath(output, &error)) {
            failed(output, error);
            continue;
        }
        if (input.isEmpty()) {
            document.openImage(RepositoryPicture(QStringLiteral("DefaultImage")));
        } else {
            const DecodeResult decoded = DecodeImageFile(input);
            if (!decoded) {
                failed(input, decoded.error);
                continue;
            }
            // Damage is refused before the size check, so the hint to use --allow-damaged is given
            // even when the size would fail too.
            if (decoded.damaged && !parser.isSet(allowDamagedOption)) {
                failed(input, QStringLiteral("The file is damaged or incomplete (%1); --allow-damaged renders what could be read.")
                                  .arg(decoded.damage));
                continue;
            }
            // The decoded size is checked against the output's file type before any rendering is
            // spent on it.
            if (!FitsOutputType(decoded.image.size(), output, &error)) {
                failed(output, error);
                continue;
            }
            // The warning is given only once a damaged file has been accepted.
            if (decoded.damaged)
                PrintLine(stderr, QStringLiteral("%1: the file is damaged or incomplete (%2); rendering what could be read.").arg(input, decoded.damage));
            document.openImage(decoded.image);
        }

        // Each picture starts from a fresh seed; with --seed it is the picture's own (InputSeed.h), so an output is
        // the same whatever came before it and whichever task or machine rendered it.
        if (runSeed)
            SetRandomizeSeedOverride(input.isEmpty() ? *runSeed : InputSeed(*runSeed, input));
        // This is called for every input. With --seed, the override is set just before it: the
        // default picture takes the run seed itself, and every other input takes a hash of it.
        RandomizeSeed();
        // Messages are cleared before the run, so what is collected afterwards belongs to this
        // input alone.
        document.Messages.clear();
        ProcessEffect(effect->number, values[0], values[1], values[2], values[3], values[4], false);
        // This waits up to 24 × 3600 × 1000 = 86,400,000 ms, one day, for the document to go idle
        // before the outcome is read.
        document.waitUntilIdle(24 * 3600 * 1000);
        const RunOutcome outcome = LastRunOutcome();
        // This ends the progress line, with "done" only for a Done outcome.
        std::fprintf(stderr, "\r%s: %s\n", effectName.toLocal8Bit().constData(), outcome == RunOutcome::Done ? "done" : "ended");
        QString said = document.Messages.join(QLatin1Char(' '));
        document.Messages.clear();
        // TooSmall is reported as skipped, not failed, so it leaves the exit status alone.
        if (outcome == RunOutcome::TooSmall) {
            // Nothing to do for this picture: said, and not passed off as a result.
            PrintLine(stderr, QStringLiteral("%1: %2").arg(shownInput, said));
            PrintLine(stdout, SummaryLine(InputOutcome::Skipped, shownInput, output, said));
            continue;
        }
        if (outcome == RunOutcome::Done) {
            // The frame goes on first, then the brushstroke border, in the order the options
            // describe. A frame that cannot be laid is a message, not a failure.
            if (!frame.isNull() && !FrameDocument(document, frame, frameMargin, frameColour))
                document.Messages << QStringLiteral("The frame could not be laid around this picture.");
            if (strokeMargin >= 0) {
                // The shown name is switched to effect 900's while the border runs, so its
                // progress reads under that name. It is then restored for the next input.
                const QString shown = effectName;
                effectName = GetEffectName(900);
                // The wait runs only when AddBrushstrokesFrame returns true; "done" is printed
                // either way.
                if (AddBrushstrokesFrame(document, strokeColour, strokeMargin, 40))
                    document.waitUntilIdle(24 * 3600 * 1000);
                std::fprintf(stderr, "\r%s: done\n", effectName.toLocal8Bit().constData());
                effectName = shown;
            }
            if (!document.Messages.isEmpty()) {
                // Messages from the frame steps are appended to the effect's messages, with a
                // space between.
                said = (said.isEmpty() ? QString() : said + QLatin1Char(' ')) + document.Messages.join(QLatin1Char(' '));
                document.Messages.clear();
            }
        }
        // Any outcome other than Done or TooSmall is a failure, with the collected messages as its
        // reason.
        if (outcome != RunOutcome::Done) {
            failed(shownInput, said.isEmpty() ? QStringLiteral("The effect gave no result.") : said);
            continue;
        }
        // The messages of a successful run are printed on stderr only, since the summary line's
        // detail holds the time taken.
        if (!said.isEmpty())
            PrintLine(stderr, said);
        // The picture written is FSkImage, the document's picture after the effect and any frame
        // steps.
        if (!WriteBatchOutput(document.FSkImage, output, quality, &error)) {
            failed(output, error);
            continue;
        }
        // The time runs from before the output check, so decoding and writing are included. Two
        // decimals are kept: 1234 ms prints as 1.23.
        PrintLine(stdout, SummaryLine(InputOutcome::Done, shownInput, output, QString::number(timer.elapsed() / 1000.0, 'f', 2)));
    }
    // Only failures set status 1; skipped inputs, TooSmall ones included, do not.
    return failures == 0 ? 0 : 1;
}
