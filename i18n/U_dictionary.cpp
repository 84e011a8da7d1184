#include "i18n/U_dictionary.h"

#include <QHash>
#include <QObject>
#include <QVariant>

namespace {

// All of it is used on the user-interface thread only; workers never translate.
struct TranslationState {
    QString language = QStringLiteral("en");
    QHash<QString, QString> dictionary;
    QHash<QString, QString> english;    // translation → its key, for texts the code wrote already translated
    QHash<QObject *, QString> captions; // the English caption of each translated component
    QHash<QObject *, QString> hints;    // the English hint of each translated control
};

TranslationState &State()
{
    static TranslationState state;
    return state;
}

// A component's caption is its "text" property, except where that holds what the user typed or chose.
bool HasCaption(const QObject *object)
{
    if (object->inherits("QLineEdit") || object->inherits("QTextEdit") || object->inherits("QPlainTextEdit") ||
        object->inherits("QAbstractSpinBox") || object->inherits("QComboBox"))
        return false;
    return object->metaObject()->indexOfProperty("text") >= 0;
}

bool HasHint(const QObject *object)
{
    return object->isWidgetType();
}

void Forget(QObject *object)
{
    State().captions.remove(object);
    State().hints.remove(object);
}

// The English text a component's text stands for, given the English remembered for it: the same unless the
// code has written a new text since (an English one, or one it passed through Translate).
QString CurrentEnglish(const QString &text, const QString &remembered)
{
    const TranslationState &state = State();
    if (text == remembered || text == state.dictionary.value(remembered))
        return remembered;
    return state.english.value(text, text);
}

// Remembers the English of a caption or hint (first time, or a newer text written by the code), then shows its
// translation when there is one.
void TranslateText(QObject *object, const char *property, QHash<QObject *, QString> &remembered)
{
    TranslationState &state = State();
    const QString text = object->property(property).toString();
    if (text.isEmpty())
        return;
    auto known = remembered.find(object);
    if (known == remembered.end()) {
        if (!state.captions.contains(object) && !state.hints.contains(object))
            QObject::connect(object, &QObject::destroyed, [object] { Forget(object); });
        known = remembered.insert(object, state.english.value(text, text));
    } else {
        *known = CurrentEnglish(text, *known);
    }
    const auto translation = state.dictionary.constFind(*known);
    if (translation != state.dictionary.constEnd() && text != *translation)
        object->setProperty(property, *translation);
}

// Gives a translated caption or hint its English back.
void RestoreText(QObject *object, const char *property, QHash<QObject *, QString> &remembered)
{
    const auto known = remembered.find(object);
    if (known == remembered.end())
        return;
    const QString text = object->property(property).toString();
    *known = CurrentEnglish(text, *known);
    if (text != *known)
        object->setProperty(property, *known);
}

template <typename Fn>
void ForEachComponent(QObject *root, Fn fn)
{
    if (!root)
        return;
    fn(root);
    for (QObject *child : root->findChildren<QObject *>())
        fn(child);
}

} // namespace

QString GetCurrentLanguage()
{
    return State().language;
}

void SetCurrentLanguage(const QString &code)
{
    State().language = code;
}

QString Translate(const QString &AText)
{
    const TranslationState &state = State();
    if (state.language == QLatin1String("en"))
        return AText;
    const auto translation = state.dictionary.constFind(AText);
    return translation == state.dictionary.constEnd() ? AText : *translation;
}

void ClearTranslations()
{
    State().dictionary.clear();
    State().english.clear();
}

void LoadTranslations(const QStringList &keys, const QStringList &lines)
{
    ClearTranslations();
    QHash<QString, QString> &dictionary = State().dictionary;
    const qsizetype count = std::min(keys.size(), lines.size());
    for (qsizetype k = 0; k < count; ++k)
        if (!keys[k].isEmpty() && !lines[k].isEmpty())
            dictionary.insert(keys[k], lines[k]);
    for (auto entry = dictionary.cbegin(); entry != dictionary.cend(); ++entry)
        if (!State().english.contains(entry.value()))
            State().english.insert(entry.value(), entry.key());
}

void TranslateComponents(QObject *root)
{
    if (State().dictionary.isEmpty())
        return;
    ForEachComponent(root, [](QObject *object) {
        if (HasCaption(object))
            TranslateText(object, "text", State().captions);
        if (HasHint(object))
            TranslateText(object, "toolTip", State().hints);
    });
}

void RestoreOriginalTexts(QObject *root)
{
    ForEachComponent(root, [](QObject *object) {
        RestoreText(object, "text", State().captions);
        RestoreText(object, "toolTip", State().hints);
    });
}

void ForgetComponents(QObject *root)
{
    ForEachComponent(root, [](QObject *object) { Forget(object); });
}
