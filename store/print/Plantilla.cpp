/*
 * Parses the text of a report template into a Plantilla. Lines are grouped into sections:
 * [informe] holds key = value settings, [formulas] declares formulas, and four named bands, each
 * needing alto=, hold one element per line. Band lines are cut into tokens and turned into
 * Elemento values with their options and their parsed references. Every error throws
 * ErrorPlantilla with the 1-based line number, or 0 for checks that cover the whole template.
 * After the last line, the parser checks that the bands fit on the page and that every formula an
 * element uses is declared.
 */
#include "store/print/Plantilla.h"

#include <QLocale>
#include <QStringList>

namespace store {

namespace {

struct Token {
    QString texto;
    bool citado = false; // began with a double quote: a literal text, never an option
};

// Splits on blanks; double quotes group ("" inside is one quote) and may sit inside a token
// (formato="#,##0.00").
std::vector<Token> tokens(const QString& s, int linea) {
    std::vector<Token> r;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        while (i < n && s[i].isSpace())
            ++i;
        if (i >= n) break;
        Token t;
        // Only the first character sets citado, so formato="#,##0.00" is not citado and is still
        // split at '=' by opcion, while "a=b" is citado and keeps its '=' as text.
        t.citado = s[i] == QLatin1Char('"');
        bool dentro = false;
        // A blank ends a token only outside quotes, so "Hola mundo" stays one token with the
        // quotes removed.
        while (i < n && (dentro || !s[i].isSpace())) {
            const QChar c = s[i];
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote adds one quote: "a""b" gives a"b. A bare "" opens
                // and closes at once and gives an empty, citado token.
                if (dentro && i + 1 < n && s[i + 1] == QLatin1Char('"')) {
                    t.texto += c;
                    i += 2;
                    continue;
                }
                dentro = !dentro;
                ++i;
                continue;
            }
            t.texto += c;
            ++i;
        }
        // The line ended while still inside quotes.
        if (dentro) throw ErrorPlantilla(linea, QStringLiteral("comillas sin cerrar"));
        r.push_back(t);
    }
    return r;
}

bool esNombre(const QString& s) {
    // The first character must be a letter or '_', the rest letters, digits or '_';
    // QChar::isLetter accepts accented letters too, and an empty string is not a name.
    if (s.isEmpty() || !(s[0].isLetter() || s[0] == QLatin1Char('_'))) return false;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) return false;
    return true;
}

double numero(const QString& s, int linea, const char* que) {
    bool ok = false;
    // The C locale makes '.' the only decimal separator whatever the regional settings, so "2,5"
    // fails; `que` only names the value in the message.
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok)
        throw ErrorPlantilla(linea,
                             QStringLiteral("%1 no es un número: «%2»").arg(QLatin1String(que), s));
    return v;
}

QSizeF papel(const QString& v, int linea) {
    // Named sizes are in millimetres. Anything else must be "WxH" (lowercased, so "100X150" also
    // works), giving 100 by 150 mm. A value with no 'x', more than one 'x' or a size that is not
    // positive throws.
    const QString p = v.toLower();
    if (p == QLatin1String("a4")) return {210, 297};
    if (p == QLatin1String("carta")) return {215.9, 279.4};
    if (p == QLatin1String("oficio")) return {215.9, 355.6};
    const QStringList xy = p.split(QLatin1Char('x'));
    if (xy.size() == 2) {
        const QSizeF s(numero(xy[0].trimmed(), linea, "ancho"),
                       numero(xy[1].trimmed(), linea, "alto"));
        if (s.width() > 0 && s.height() > 0) return s;
    }
    throw ErrorPlantilla(linea, QStringLiteral("papel desconocido: «%1»").arg(v));
}

TipoElemento tipoElemento(const QString& t, int linea) {
    static const std::pair<const char*, TipoElemento> tipos[] = {
        {"texto", TipoElemento::Texto},     {"campo", TipoElemento::Campo},
        {"formula", TipoElemento::Formula}, {"pagina", TipoElemento::Pagina},
        {"imagen", TipoElemento::Imagen},   {"code128", TipoElemento::Codigo128},
        {"linea", TipoElemento::Linea},     {"caja", TipoElemento::Caja},
    };
    // The element type is the first token, matched without regard to case.
    for (const auto& [n, tipo] : tipos)
        if (t.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return tipo;
    throw ErrorPlantilla(linea, QStringLiteral("elemento desconocido: «%1»").arg(t));
}

// Names a value refers to: the column of a field (also inside suma()), or nothing.
bool campoValido(const QString& v) {
    // Also accepts suma(Col) when Col is a name: for "suma(Importe)", mid(5, 13 - 6) yields
    // "Importe".
    if (esNombre(v)) return true;
    if (v.compare(QLatin1String("cuenta()"), Qt::CaseInsensitive) == 0) return true;
    if (v.startsWith(QLatin1String("suma("), Qt::CaseInsensitive) && v.endsWith(QLatin1Char(')')))
        return esNombre(v.mid(5, v.size() - 6));
    return false;
}

void opcion(Elemento& e, const Token& tk, int linea) {
    const QString& t = tk.texto;
    // A quoted token is never split at '=', so its whole text, lowercased, becomes the key. Keys
    // match without regard to case, while values keep theirs.
    const int igual = tk.citado ? -1 : int(t.indexOf(QLatin1Char('=')));
    const QString clave = (igual < 0 ? t : t.left(igual)).toLower();
    const QString valor = igual < 0 ? QString() : t.mid(igual + 1);
    // Flags take no value, so "negrita=1" throws.
    auto sinValor = [&] {
        if (igual >= 0)
            throw ErrorPlantilla(linea, QStringLiteral("«%1» no lleva valor").arg(clave));
    };
    // An option that needs a value but has no '=' is reported as unknown.
    auto conValor = [&] {
        if (igual < 0)
            throw ErrorPlantilla(linea, QStringLiteral("opción desconocida: «%1»").arg(t));
    };
    if (clave == QLatin1String("negrita")) {
        sinValor();
        e.estilo.negrita = true;
    } else if (clave == QLatin1String("cursiva")) {
        sinValor();
        e.estilo.cursiva = true;
    } else if (clave == QLatin1String("ajustar")) {
        sinValor();
        e.estilo.ajustar = true;
    } else if (clave == QLatin1String("fuente")) {
        conValor();
        e.estilo.fuente = valor;
    } else if (clave == QLatin1String("tam")) {
        conValor();
        e.estilo.tamano = numero(valor, linea, "tam");
        if (e.estilo.tamano <= 0)
            throw ErrorPlantilla(linea, QStringLiteral("tam debe ser mayor que 0"));
    } else if (clave == QLatin1String("alinear")) {
        conValor();
        // alinear keeps the vertical bits and replaces only the horizontal ones; valinear does the
        // reverse. So the two may come in either order. An imagen starts at AlignCenter, and
        // alinear=izquierda then gives AlignLeft | AlignVCenter.
        const Qt::Alignment v = e.estilo.alineacion & Qt::AlignVertical_Mask;
        const QString a = valor.toLower();
        if (a == QLatin1String("izquierda"))
            e.estilo.alineacion = v | Qt::AlignLeft;
        else if (a == QLatin1String("centro"))
            e.estilo.alineacion = v | Qt::AlignHCenter;
        else if (a == QLatin1String("derecha"))
            e.estilo.alineacion = v | Qt::AlignRight;
        else
            throw ErrorPlantilla(linea, QStringLiteral("alinear: «%1»").arg(valor));
    } else if (clave == QLatin1String("valinear")) {
        conValor();
        const Qt::Alignment h = e.estilo.alineacion & Qt::AlignHorizontal_Mask;
        const QString a = valor.toLower();
        if (a == QLatin1String("arriba"))
            e.estilo.alineacion = h | Qt::AlignTop;
        else if (a == QLatin1String("medio"))
            e.estilo.alineacion = h | Qt::AlignVCenter;
        else if (a == QLatin1String("abajo"))
            e.estilo.alineacion = h | Qt::AlignBottom;
        else
            throw ErrorPlantilla(linea, QStringLiteral("valinear: «%1»").arg(valor));
    } else if (clave == QLatin1String("formato")) {
        conValor();
        e.formato = valor;
    } else if (clave == QLatin1String("mascara")) {
        conValor();
        e.mascara = valor;
    } else if (clave == QLatin1String("grosor")) {
        conValor();
        e.grosor = numero(valor, linea, "grosor");
    } else if (clave == QLatin1String("relleno")) {
        conValor();
        // QColor::fromString takes colour names and #rrggbb forms; anything it rejects is invalid
        // and throws.
        e.relleno = QColor::fromString(valor);
        if (!e.relleno.isValid())
            throw ErrorPlantilla(linea, QStringLiteral("relleno: «%1»").arg(valor));
    } else if (clave == QLatin1String("apostrofes")) {
        conValor();
        // Runs after elemento's default for barcodes fed by a formula, so this option can override
        // that default.
        if (valor.compare(QLatin1String("dobles"), Qt::CaseInsensitive) == 0)
            e.apostrofesDobles = true;
        else if (valor.compare(QLatin1String("simples"), Qt::CaseInsensitive) == 0)
            e.apostrofesDobles = false;
        else
            throw ErrorPlantilla(linea, QStringLiteral("apostrofes: «%1»").arg(valor));
    } else {
        throw ErrorPlantilla(linea, QStringLiteral("opción desconocida: «%1»").arg(t));
    }
}

// A text with {placeholders}: "{{" and "}}" stand for the braces themselves; {@Formula},
// {#pagina}, {#paginas}, {Columna} and {Columna:formato}; a "{" never closed is literal.
std::vector<Referencia> partesDeTexto(const QString& t) {
    std::vector<Referencia> partes;
    QString literal;
    auto cerrarLiteral = [&] {
        if (literal.isEmpty()) return;
        partes.push_back({Referencia::Literal, literal, {}, -1});
        literal.clear();
    };
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // "{{" and "}}" each give one literal brace. A lone '}' is also literal, because fin is
        // only searched for after a '{'.
        if ((c == QLatin1Char('{') || c == QLatin1Char('}')) && i + 1 < t.size() &&
            t[i + 1] == c) {
            literal += c;
            ++i;
            continue;
        }
        // The first '}' after the '{' closes it, so "{a{b}" refers to "a{b". A '{' with no '}'
        // after it stays literal text.
        const qsizetype fin = c == QLatin1Char('{') ? t.indexOf(QLatin1Char('}'), i) : -1;
        if (fin < 0) {
            literal += c;
            continue;
        }
        const QString ref = t.mid(i + 1, fin - i - 1);
        // The name is what comes before the first ':', and the format is everything after it.
        // "{Fecha:dd/MM/yyyy}" gives column Fecha with format dd/MM/yyyy.
        const QString nombre = ref.section(QLatin1Char(':'), 0, 0);
        // The pending literal is flushed first, so parts keep the order of the text.
        cerrarLiteral();
        if (nombre.compare(QLatin1String("#pagina"), Qt::CaseInsensitive) == 0)
            partes.push_back({Referencia::Pagina, {}, {}, -1});
        else if (nombre.compare(QLatin1String("#paginas"), Qt::CaseInsensitive) == 0)
            partes.push_back({Referencia::Paginas, {}, {}, -1});
        else if (nombre.startsWith(QLatin1Char('@')))
            partes.push_back({Referencia::Formula, nombre.mid(1), {}, -1});
        else if (!nombre.startsWith(QLatin1Char('#'))) // any other {#...} shows nothing
            partes.push_back({Referencia::Columna, nombre, ref.section(QLatin1Char(':'), 1), -1});
        // The loop's ++i then moves past the '}'.
        i = fin;
    }
    cerrarLiteral();
    return partes;
}

// The one reference of a field, formula, picture or barcode element.
Referencia referenciaDe(const Elemento& e) {
    const QString& v = e.valor;
    switch (e.tipo) {
    case TipoElemento::Campo:
        if (v.compare(QLatin1String("cuenta()"), Qt::CaseInsensitive) == 0)
            return {Referencia::Cuenta, {}, {}, -1};
        // Only the prefix is checked here; elemento has already run campoValido, which ensured the
        // ')' and a name inside.
        if (v.startsWith(QLatin1String("suma("), Qt::CaseInsensitive))
            return {Referencia::Suma, v.mid(5, v.size() - 6), {}, -1};
        return {Referencia::Columna, v, {}, -1};
    case TipoElemento::Formula:
        return {Referencia::Formula, v, {}, -1};
    case TipoElemento::Codigo128:
        // A barcode value "@Nombre" refers to formula Nombre; otherwise it refers to a column.
        if (v.startsWith(QLatin1Char('@'))) return {Referencia::Formula, v.mid(1), {}, -1};
        return {Referencia::Columna, v, {}, -1};
    default:
        return {Referencia::Columna, v, {}, -1};
    }
}

// Builds one band element from its tokens in a fixed order: type, four measures, then the value
// (where the type has one), then options.
Elemento elemento(const std::vector<Token>& tk, const Estilo& base, int linea) {
    Elemento e;
    e.linea = linea;
    e.tipo = tipoElemento(tk[0].texto, linea);
    e.estilo = base;
    // Pictures and barcodes start centred rather than with the template's alignment; alinear and
    // valinear can still change this.
    if (e.tipo == TipoElemento::Imagen || e.tipo == TipoElemento::Codigo128)
        e.estilo.alineacion = Qt::AlignCenter;
    // The type plus x, y, width and height are required.
    if (tk.size() < 5) throw ErrorPlantilla(linea, QStringLiteral("faltan las medidas"));
    e.x = numero(tk[1].texto, linea, "x");
    e.y = numero(tk[2].texto, linea, "y");
    // For linea the third and fourth numbers are the end point (x2, y2), so they may be zero or
    // negative. Every other type needs a positive width and height.
    e.w = numero(tk[3].texto, linea, e.tipo == TipoElemento::Linea ? "x2" : "ancho");
    e.h = numero(tk[4].texto, linea, e.tipo == TipoElemento::Linea ? "y2" : "alto");
    if (e.tipo != TipoElemento::Linea && (e.w <= 0 || e.h <= 0))
        throw ErrorPlantilla(linea, QStringLiteral("ancho y alto deben ser mayores que 0"));
    size_t i = 5;
    const bool llevaValor = e.tipo != TipoElemento::Linea && e.tipo != TipoElemento::Caja;
    if (llevaValor) {
        // A pagina element takes the next token as its value only when it is quoted; an unquoted
        // one is read as an option and the text defaults to "{#pagina}". Every other valued type
        // takes the next token whatever it is. linea and caja take no value, so everything after
        // their measures is an option.
        const bool hay = i < tk.size() && (tk[i].citado || e.tipo != TipoElemento::Pagina);
        if (hay) {
            e.valor = tk[i++].texto;
        } else if (e.tipo == TipoElemento::Pagina) {
            e.valor = QStringLiteral("{#pagina}");
        } else {
            throw ErrorPlantilla(linea, QStringLiteral("falta el valor"));
        }
    }
    const bool deFormula =
        e.tipo == TipoElemento::Codigo128 && e.valor.startsWith(QLatin1Char('@'));
    // Barcodes fed by a formula default to single apostrophes; this is set before the options so
    // that apostrofes= can override it.
    if (deFormula) e.apostrofesDobles = false;
    for (; i < tk.size(); ++i)
        opcion(e, tk[i], linea);
    // Values are validated after the options, so the checks see the final value.
    switch (e.tipo) {
    case TipoElemento::Campo:
        if (!campoValido(e.valor))
            throw ErrorPlantilla(linea, QStringLiteral("campo inválido: «%1»").arg(e.valor));
        break;
    case TipoElemento::Formula:
    case TipoElemento::Imagen:
        if (!esNombre(e.valor))
            throw ErrorPlantilla(linea, QStringLiteral("nombre inválido: «%1»").arg(e.valor));
        break;
    case TipoElemento::Codigo128:
        if (!esNombre(deFormula ? e.valor.mid(1) : e.valor))
            throw ErrorPlantilla(linea, QStringLiteral("nombre inválido: «%1»").arg(e.valor));
        break;
    default:
        break;
    }
    // Texts and page numbers become their placeholder parts, lines and boxes get none, and every
    // other type gets exactly one reference.
    switch (e.tipo) {
    case TipoElemento::Texto:
    case TipoElemento::Pagina:
        e.partes = partesDeTexto(e.valor);
        break;
    case TipoElemento::Linea:
    case TipoElemento::Caja:
        break;
    default:
        e.partes = {referenciaDe(e)};
        break;
    }
    return e;
}

Banda* banda(Plantilla& p, const QString& nombre) {
    // Names are compared exactly; ParsearPlantilla has already lowercased them, so section names
    // are matched without regard to case.
    if (nombre == QLatin1String("encabezado")) return &p.encabezado;
    if (nombre == QLatin1String("detalle")) return &p.detalle;
    if (nombre == QLatin1String("resumen")) return &p.resumen;
    if (nombre == QLatin1String("pie")) return &p.pie;
    return nullptr;
}

} // namespace

// Accepts "Nombre='valor'", "Nombre=\"valor\"", "Nombre=valor" (the rest of the line, trimmed), or
// a quoted value with no name. "Destinatario='Para VKR'" gives Destinatario and Para VKR, and "''"
// gives an empty name and an empty value. Any failure returns an empty optional.
std::optional<AsignacionFormula> ParsearFormula(const QString& texto) {
    const QString s = texto.trimmed();
    int i = 0;
    const int n = int(s.size());
    AsignacionFormula r;
    // The name part is skipped when the text starts with a quote.
    if (n > 0 && s[0] != QLatin1Char('\'') && s[0] != QLatin1Char('"')) {
        while (i < n && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_')))
            ++i;
        r.nombre = s.left(i);
        // The scan also accepts a leading digit, so esNombre is needed here: "1a=x" returns
        // nothing.
        if (!esNombre(r.nombre)) return {};
        while (i < n && s[i].isSpace())
            ++i;
        // A bare name with no '=' returns nothing; the [formulas] section handles bare names on
        // its own.
        if (i >= n || s[i] != QLatin1Char('=')) return {};
        ++i;
        while (i < n && s[i].isSpace())
            ++i;
    }
    // Either quote kind may be used, and only the same kind closes it.
    if (i < n && (s[i] == QLatin1Char('\'') || s[i] == QLatin1Char('"'))) {
        const QChar q = s[i++];
        bool cerrado = false;
        while (i < n) {
            if (s[i] == q) {
                // A doubled quote is one quote: 'O''Brien' gives O'Brien.
                if (i + 1 < n && s[i + 1] == q) {
                    r.valor += q;
                    i += 2;
                    continue;
                }
                cerrado = true;
                ++i;
                break;
            }
            r.valor += s[i++];
        }
        // Fails on an unclosed quote or on any text after the closing quote.
        if (!cerrado || !s.mid(i).trimmed().isEmpty()) return {};
    } else {
        // An unquoted value needs a name, so an empty or blank text returns nothing.
        if (r.nombre.isEmpty()) return {};
        r.valor = s.mid(i).trimmed();
    }
    return r;
}

Plantilla ParsearPlantilla(const QString& texto, const QString& nombre) {
    Plantilla p;
    p.nombre = nombre;
    enum class Seccion { Ninguna, Informe, Formulas, Banda } seccion = Seccion::Ninguna;
    Banda* actual = nullptr;
    const QStringList lineas = texto.split(QLatin1Char('\n'));
    for (int n = 0; n < lineas.size(); ++n) {
        const int linea = n + 1;
        const QString l = lineas[n].trimmed();
        // Comment markers are tested after trimming, so indented comments are skipped too.
        if (l.isEmpty() || l.startsWith(QLatin1Char('#')) || l.startsWith(QLatin1Char(';')))
            continue;
        if (l.startsWith(QLatin1Char('['))) {
            if (!l.endsWith(QLatin1Char(']')))
                throw ErrorPlantilla(linea, QStringLiteral("falta «]»"));
            // The bracket's contents are tokenized, so band options such as alto=20 are read like
            // element options.
            const std::vector<Token> tk = tokens(l.mid(1, l.size() - 2), linea);
            const QString s = tk.empty() ? QString() : tk[0].texto.toLower();
            if (s == QLatin1String("informe") && tk.size() == 1) {
                seccion = Seccion::Informe;
            } else if (s == QLatin1String("formulas") && tk.size() == 1) {
                seccion = Seccion::Formulas;
            } else if (Banda* b = banda(p, s)) {
                // Each band may appear only once; [informe] and [formulas] may repeat, with later
                // keys added or overriding.
                if (b->presente)
                    throw ErrorPlantilla(linea, QStringLiteral("sección repetida: [%1]").arg(s));
                seccion = Seccion::Banda;
                actual = b;
                b->presente = true;
                bool conAlto = false;
                for (size_t i = 1; i < tk.size(); ++i) {
                    const QString o = tk[i].texto;
                    if (o.startsWith(QLatin1String("alto="), Qt::CaseInsensitive)) {
                        b->alto = numero(o.mid(5), linea, "alto");
                        // A later alto= overrides an earlier one. The last value must be positive,
                        // and abajo is accepted only on resumen.
                        conAlto = b->alto > 0;
                    } else if (o.compare(QLatin1String("abajo"), Qt::CaseInsensitive) == 0 &&
                               b == &p.resumen) {
                        b->abajo = true;
                    } else {
                        throw ErrorPlantilla(linea,
                                             QStringLiteral("opción desconocida: «%1»").arg(o));
                    }
                }
                if (!conAlto)
                    throw ErrorPlantilla(linea, QStringLiteral("la banda necesita alto=<mm>"));
            } else {
                throw ErrorPlantilla(linea, QStringLiteral("sección desconocida: %1").arg(l));
            }
            continue;
        }
        switch (seccion) {
        case Seccion::Ninguna:
            // Content lines before the first section header are errors.
            throw ErrorPlantilla(linea, QStringLiteral("línea fuera de una sección"));
        case Seccion::Informe: {
            // The key runs up to the first '=', lowercased. One pair of outer double quotes is
            // removed from the value, so titulo = "Ventas" gives Ventas.
            const qsizetype igual = l.indexOf(QLatin1Char('='));
            if (igual < 0) throw ErrorPlantilla(linea, QStringLiteral("se esperaba clave = valor"));
            const QString clave = l.left(igual).trimmed().toLower();
            QString valor = l.mid(igual + 1).trimmed();
            if (valor.size() >= 2 && valor.startsWith(QLatin1Char('"')) &&
                valor.endsWith(QLatin1Char('"')))
                valor = valor.mid(1, valor.size() - 2);
            if (clave == QLatin1String("titulo")) {
                p.titulo = valor;
            } else if (clave == QLatin1String("papel")) {
                p.papel = papel(valor, linea);
            } else if (clave == QLatin1String("orientacion")) {
                if (valor.compare(QLatin1String("horizontal"), Qt::CaseInsensitive) == 0)
                    p.horizontal = true;
                else if (valor.compare(QLatin1String("vertical"), Qt::CaseInsensitive) == 0)
                    p.horizontal = false;
                else
                    throw ErrorPlantilla(linea, QStringLiteral("orientacion: «%1»").arg(valor));
            } else if (clave == QLatin1String("margenes")) {
                // Four numbers in millimetres in QMarginsF order: left, top, right, bottom.
                const QStringList m = valor.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (m.size() != 4)
                    throw ErrorPlantilla(
                        linea, QStringLiteral("margenes: izquierdo superior derecho inferior"));
                p.margenes =
                    QMarginsF(numero(m[0], linea, "margen"), numero(m[1], linea, "margen"),
                              numero(m[2], linea, "margen"), numero(m[3], linea, "margen"));
            } else if (clave == QLatin1String("fuente")) {
                p.estilo.fuente = valor;
            } else if (clave == QLatin1String("tam")) {
                p.estilo.tamano = numero(valor, linea, "tam");
            } else {
                throw ErrorPlantilla(linea, QStringLiteral("clave desconocida: «%1»").arg(clave));
            }
            break;
        }
        case Seccion::Formulas: {
            std::optional<AsignacionFormula> f;
            // A bare name declares a formula with an empty value. Otherwise ParsearFormula must
            // yield a name, so a lone quoted value is rejected here.
            if (esNombre(l))
                f = AsignacionFormula{l, {}};
            else
                f = ParsearFormula(l);
            if (!f || f->nombre.isEmpty())
                throw ErrorPlantilla(linea, QStringLiteral("fórmula inválida: %1").arg(l));
            // Duplicate formula names are rejected regardless of case.
            for (const auto& [nombre, valor] : p.formulas)
                if (nombre.compare(f->nombre, Qt::CaseInsensitive) == 0)
                    throw ErrorPlantilla(linea,
                                         QStringLiteral("fórmula repetida: %1").arg(f->nombre));
            p.formulas.emplace_back(f->nombre, f->valor);
            break;
        }
        case Seccion::Banda:
            // Each element copies p.estilo as it stands at this line, so a fuente or tam set in an
            // [informe] section placed later does not reach elements already read.
            actual->elementos.push_back(elemento(tokens(l, linea), p.estilo, linea));
            break;
        }
    }

    // Every formula an element names must be declared.
    auto declarada = [&](const QString& nombre) {
        for (const auto& f : p.formulas)
            if (f.first.compare(nombre, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    const QSizeF pag = p.pagina();
    // The body is the page height from p.pagina() less the top and bottom margins and the header
    // and footer. With 297 mm, margins of 10 and 10, a 30 mm header and a 15 mm footer, it is 232
    // mm, and detalle and resumen must each be at most that tall.
    const double cuerpo =
        pag.height() - p.margenes.top() - p.margenes.bottom() - p.encabezado.alto - p.pie.alto;
    if (cuerpo <= 0 || cuerpo < p.detalle.alto || cuerpo < p.resumen.alto)
        throw ErrorPlantilla(0, QStringLiteral("las bandas no caben en la página"));
    // This runs after every line is read, so [formulas] may come after the bands that use it. It
    // covers {@X} in texts as well as formula, field and barcode references.
    for (const Banda* b : {&p.encabezado, &p.detalle, &p.resumen, &p.pie}) {
        for (const Elemento& e : b->elementos)
            for (const Referencia& r : e.partes)
                if (r.tipo == Referencia::Formula && !declarada(r.texto))
                    throw ErrorPlantilla(
                        e.linea,
                        QStringLiteral("fórmula no declarada en [formulas]: %1").arg(r.texto));
    }
    return p;
}

} // namespace store
