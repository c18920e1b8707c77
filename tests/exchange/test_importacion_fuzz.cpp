// A deterministic mutation loop over good retention and perception lines: whatever the bytes,
// every line gets a code, nothing crashes or hangs, and a file of mutated lines imports with
// every line counted. VKR_FUZZ_LINEAS sets the number of lines (20,000 by default; the README
// runs 1,000,000 under the sanitizers).

#include "exchange/Lineas.h"
#include "support/Entorno.h"

#include "exchange/Importacion.h"
#include "store/core/Servicios.h"
#include "store/values/Validacion.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

namespace {

qint64 Lineas() {
    const qint64 n = qEnvironmentVariableIntValue("VKR_FUZZ_LINEAS");
    return n > 0 ? n : 20000;
}

// A hang is a failure too: when the loop stops moving for a minute (sanitizers included), the
// run ends with the number of the line it was checking.
class Vigia {
public:
    explicit Vigia(const std::atomic<qint64>& avance) : avance_(avance), hilo_([this] { vigilar(); }) {}
    ~Vigia() {
        {
            std::lock_guard<std::mutex> l(m_);
            fin_ = true;
        }
        cv_.notify_one();
        hilo_.join();
    }

private:
    void vigilar() {
        std::unique_lock<std::mutex> l(m_);
        qint64 antes = -1;
        while (!cv_.wait_for(l, std::chrono::seconds(60), [this] { return fin_; })) {
            const qint64 ahora = avance_.load();
            if (ahora == antes) {
                std::fprintf(stderr, "La línea mutada %lld no terminó en un minuto.\n",
                             static_cast<long long>(ahora));
                std::abort();
            }
            antes = ahora;
        }
    }
    const std::atomic<qint64>& avance_;
    std::mutex m_;
    std::condition_variable cv_;
    bool fin_ = false;
    std::thread hilo_;
};

// One to four mutations of the kinds a broken export makes.
QByteArray Mutar(QByteArray l, std::mt19937_64& g) {
    auto azar = [&](qint64 n) { return qint64(g() % quint64(std::max<qint64>(n, 1))); };
    static const char especiales[] = {'\0', '\r', '\n', ' ', '0', '9', 'A', '-', '.', ',',
                                      '\x7f', '\x80', '\x81', '\xd1', '\xff', '\t'};
    const int veces = 1 + int(azar(4));
    for (int v = 0; v < veces; ++v) {
        switch (azar(8)) {
        case 0:  // a random byte
            if (!l.isEmpty()) l[azar(l.size())] = char(azar(256));
            break;
        case 1:  // a byte people and programs get wrong
            if (!l.isEmpty()) l[azar(l.size())] = especiales[azar(sizeof especiales)];
            break;
        case 2:  // a digit changed
            if (!l.isEmpty()) l[azar(l.size())] = char('0' + azar(10));
            break;
        case 3:  // cut
            l.truncate(azar(l.size() + 1));
            break;
        case 4:  // grown
            l.append(QByteArray(int(azar(12)), char(azar(256))));
            break;
        case 5:  // a field blanked
            if (!l.isEmpty()) {
                const qint64 p = azar(l.size()), n = std::min<qint64>(azar(30), l.size() - p);
                l.replace(p, n, QByteArray(n, ' '));
            }
            break;
        case 6:  // two bytes swapped
            if (l.size() > 1) std::swap(l[azar(l.size())], l[azar(l.size())]);
            break;
        default:  // one byte removed: every field after it moves
            if (!l.isEmpty()) l.remove(azar(l.size()), 1);
            break;
        }
    }
    return l;
}

class Fuzz : public ::testing::Test {
protected:
    vkrtest::Entorno entorno;
    vkrtest::Padron padron;
    void SetUp() override {
        store::FijarHoy(QDate(2024, 6, 30));
        padron.cargar(entorno.db());
    }
    std::vector<QByteArray> semillas() const {
        std::vector<QByteArray> s;
        vkrtest::LineaRet r;
        r.agente = padron.agente;
        r.sujeto = padron.otro;
        s.push_back(r.armar(1));
        s.push_back(r.armar(2));
        r.sujeto = padron.proveedor;
        r.razon = "";
        r.domicilio = "";
        s.push_back(r.armar(1));
        r.concepto = 22;
        r.producto = 1;
        r.tasa = 4500;
        r.base = 1000;
        s.push_back(r.armar(1));
        vkrtest::LineaPer p;
        p.agente = padron.agente;
        p.cliente = padron.otro;
        s.push_back(p.armar());
        return s;
    }
};

TEST_F(Fuzz, CadaLineaMutadaTieneSuCodigo) {
    const exchange::Referencias refs = exchange::CargarReferencias(entorno.db());
    const store::clsRound modos[] = {store::clsRound(0), store::clsRound(1), store::clsRound(2)};
    const auto base = semillas();
    std::mt19937_64 g(20240315);
    const qint64 n = Lineas();
    qint64 buenas = 0;
    std::atomic<qint64> actual{0};
    const Vigia vigia(actual);
    for (qint64 i = 0; i < n; ++i) {
        actual.store(i);
        const QByteArray& semilla = base[size_t(i % qint64(base.size()))];
        const bool percepcion = semilla.size() == exchange::kLargoPercepcion;
        QByteArray l = Mutar(semilla, g);
        const QByteArray antes = l;
        const auto& r = modos[i % 3];
        const exchange::Validador v(refs, r, store::Hoy());
        const auto tipo = percepcion ? exchange::TipoArchivo::Percepciones
                                     : exchange::TipoArchivo::Retenciones;
        const int codigo = v.ValidarLinea(l, tipo);
        ASSERT_TRUE(codigo >= 0 && codigo <= 22 && codigo != 17 && codigo != 18)
            << i << ": " << codigo;
        ASSERT_EQ(l.size(), antes.size()) << i;
        if (codigo == 0) {
            ++buenas;
            // A good line turns into its row without surprises.
            if (percepcion) {
                const auto f = exchange::LeerPercepcion(l);
                ASSERT_TRUE(f.FecPer.isValid()) << i;
            } else {
                const auto f = exchange::LeerRetencion(l, r);
                ASSERT_TRUE(f.FecRet.isValid()) << i;
                ASSERT_GE(f.nImpuesto, 0.0) << i;
            }
        }
        // The byte check of CUITs agrees with the text one.
        if (l.size() >= 11) {
            ASSERT_EQ(store::ValidaCuit(l.constData(), 11),
                      store::ValidaCuit(QString::fromLatin1(l.constData(), 11)))
                << i;
        }
    }
    EXPECT_GT(buenas, 0);
    std::printf("%lld líneas mutadas, %lld aceptadas\n", static_cast<long long>(n),
                static_cast<long long>(buenas));
}

TEST_F(Fuzz, UnArchivoDeLineasMutadasSeCuentaEntero) {
    const auto base = semillas();
    std::mt19937_64 g(7);
    const QString ruta = entorno.ruta(QStringLiteral("RetFuzz.txt"));
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const qint64 n = std::min<qint64>(Lineas(), 20000);
    qint64 finesDeLinea = 0;
    for (qint64 i = 0; i < n; ++i) {
        const QByteArray l = Mutar(base[size_t(i % 4)], g);
        finesDeLinea += l.count('\n');
        f.write(l + "\r\n");
    }
    f.close();
    exchange::Importacion imp(entorno.db(), entorno.carpeta(), store::clsRound(1), store::Hoy());
    const auto res = imp.CargarArchivos({ruta});
    ASSERT_EQ(res.archivos.size(), 1u);
    const auto& r = res.archivos[0];
    EXPECT_TRUE(r.completo);
    EXPECT_EQ(r.lineas, n + finesDeLinea);
    const qint64 staged = entorno.db().scalar(QStringLiteral("SELECT count(*) FROM \"4613Reten1\"")).toLongLong();
    EXPECT_LE(staged + r.rechazadas, r.lineas);
    EXPECT_GT(r.rechazadas, 0);
}

}  // namespace
