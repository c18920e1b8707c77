/*
 * Supplies the four separator items through a replaceable service: regional() returns the
 * installed ServicioRegional or a static RegionalDelSistema, and cecGetLocaleInfo and
 * LeerSeparadores read through it. RegionalDelSistema builds a private locale from the
 * environment's LC_NUMERIC and LC_MONETARY, makes it current for the thread only while reading
 * localeconv, and falls back to Qt's system locale for empty items. Unknown items throw
 * ErrorRegional, which LeerSeparadores turns into warning boxes and SeparadoresCoherentes checks
 * the result.
 */
#include "store/values/Regional.h"

#include "store/core/Mensajes.h"

#include <QLocale>

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace store {

namespace {

// Not owned; instalarRegional sets it, and nullptr brings back the system service.
ServicioRegional* g_regional = nullptr;

QString desconocido() {
    return QStringLiteral("El parámetro no es correcto.");
}

// Bytes of the locale's own character set.
QString decodificar(const char* texto, bool utf8) {
    // Bytes from a locale that is not UTF-8 are read one by one as Latin-1.
    return utf8 ? QString::fromUtf8(texto) : QString::fromLatin1(texto);
}

} // namespace

QString RegionalDelSistema::valor(int item) const {
    if (item != DecimalNumero && item != MilesNumero && item != DecimalMoneda &&
        item != MilesMoneda)
        throw ErrorRegional(desconocido());

    QString texto;
    // The environment's locale, read without touching the process-wide one: a library that set
    // LC_NUMERIC to "C" for its own machine formats must not change what the user chose.
    locale_t loc = newlocale(LC_NUMERIC_MASK | LC_MONETARY_MASK, "", locale_t(nullptr));
    if (loc) {
        // The codeset is read from the new locale object, not the thread's, to pick the decoding
        // of the separator bytes.
        const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
        // uselocale switches only the calling thread, so localeconv reports loc; the previous
        // locale is restored before loc is freed.
        const locale_t antes = uselocale(loc);
        const lconv* lc = localeconv();
        switch (item) {
        case DecimalNumero:
            texto = decodificar(lc->decimal_point, utf8);
            break;
        case MilesNumero:
            texto = decodificar(lc->thousands_sep, utf8);
            break;
        case DecimalMoneda:
            texto = decodificar(lc->mon_decimal_point, utf8);
            break;
        case MilesMoneda:
            texto = decodificar(lc->mon_thousands_sep, utf8);
            break;
        default:
            break;
        }
        uselocale(antes);
        freelocale(loc);
    }
    // Also reached when newlocale fails.
    if (texto.isEmpty()) {
        const QLocale qt = QLocale::system();
        texto = (item == DecimalNumero || item == DecimalMoneda) ? qt.decimalPoint()
                                                                 : qt.groupSeparator();
    }
    return texto;
}

RegionalFijo::RegionalFijo(QString milesNumero_, QString decimalNumero_, QString milesMoneda_,
                           QString decimalMoneda_)
    : milesNumero(std::move(milesNumero_)), decimalNumero(std::move(decimalNumero_)),
      milesMoneda(std::move(milesMoneda_)), decimalMoneda(std::move(decimalMoneda_)) {}

QString RegionalFijo::valor(int item) const {
    switch (item) {
    case DecimalNumero:
        return decimalNumero;
    case MilesNumero:
        return milesNumero;
    case DecimalMoneda:
        return decimalMoneda;
    case MilesMoneda:
        return milesMoneda;
    default:
        break;
    }
    throw ErrorRegional(desconocido());
}

ServicioRegional& regional() {
    static RegionalDelSistema sistema;
    return g_regional ? *g_regional : sistema;
}

void instalarRegional(ServicioRegional* servicio) {
    g_regional = servicio;
}

QString cecGetLocaleInfo(int item) {
    // The text up to its first NUL, as the settings store it.
    const QString texto = regional().valor(item);
    // A QChar(0) inside the text cuts it there.
    const int nul = int(texto.indexOf(QChar(0)));
    return nul < 0 ? texto : texto.left(nul);
}

CajaMensaje AvisoRegional(int item, const ErrorRegional& e) {
    CajaMensaje m;
    m.texto = QStringLiteral("Error número: \n") + e.descripcion() +
              QStringLiteral("\n«cecGetLocaleInfo»");
    m.icono = Icono::Critico;
    m.titulo = QStringLiteral(" Editando valor ") + QString::number(item);
    return m;
}

Separadores LeerSeparadores(std::vector<CajaMensaje>& avisos) {
    Separadores s;
    // Each item is read on its own, so a failure leaves only that field empty.
    auto leer = [&](int item, QString& destino) {
        try {
            destino = cecGetLocaleInfo(item);
        } catch (const ErrorRegional& e) {
            avisos.push_back(AvisoRegional(item, e));
        }
    };
    leer(MilesNumero, s.milesNumero);
    leer(DecimalNumero, s.decimalNumero);
    leer(MilesMoneda, s.milesMoneda);
    leer(DecimalMoneda, s.decimalMoneda);
    return s;
}

bool SeparadoresCoherentes(const Separadores& s) {
    // "." for thousands and "," for decimals in both pairs passes; a currency decimal "." against
    // a number decimal "," fails.
    return s.milesNumero != s.decimalNumero && s.milesMoneda != s.decimalMoneda &&
           s.milesMoneda == s.milesNumero && s.decimalMoneda == s.decimalNumero;
}

} // namespace store
