// The database server's client library is loaded when a server connection is first made, not
// when the program starts: with its own dependencies (Kerberos, LDAP, TLS) it is a third of the
// libraries the program would otherwise map and relocate at every start, and most offices use
// the file. Each client function the server engine calls is defined here and forwards to the
// library's own, looked up once.

#include "store/db/DbError.h"

#include <libpq-fe.h>

#include <dlfcn.h>

#include <QString>

namespace {

// The soname with its major version, found through the system's usual library search.
constexpr const char* kBiblioteca = "libpq.so.5";
constexpr int kConexionFallida = 3151; // as a connection the server engine could not make

void* biblioteca() {
    // As a function-local static, dlopen runs at most once, on first use; a failure stays cached
    // as null, so later calls throw without trying again. RTLD_NOW resolves all of the library's
    // symbols at load time, and RTLD_LOCAL keeps them out of the global scope, so they do not
    // compete with the same-named functions defined below.
    static void* const h = dlopen(kBiblioteca, RTLD_NOW | RTLD_LOCAL);
    return h;
}

// Both failures throw DbError with kConexionFallida, so callers see a missing library or function
// as a connection that could not be made.
void* simbolo(const char* nombre) {
    void* h = biblioteca();
    if (!h)
        throw store::DbError(kConexionFallida,
                             QStringLiteral("No se puede conectar con el servidor de base de "
                                            "datos: falta su biblioteca cliente (%1).")
                                 .arg(QString::fromLatin1(kBiblioteca)));
    // dlsym on the library's own handle finds libpq's function, not the forwarding one of the same
    // name defined here.
    void* f = dlsym(h, nombre);
    if (!f)
        throw store::DbError(kConexionFallida,
                             QStringLiteral("La biblioteca cliente del servidor de base de datos "
                                            "(%1) no tiene la función %2.")
                                 .arg(QString::fromLatin1(kBiblioteca), QString::fromLatin1(nombre)));
    return f;
}

} // namespace

// Each expansion defines a function with the name and signature of the one declared in libpq-fe.h;
// decltype(&::nombre) gives the pointer type from that declaration. The parameters and the
// argument list are passed separately because the macro cannot derive names from types. The static
// lookup runs on the first call; if simbolo throws, the static is left uninitialised and the next
// call tries the lookup again.
#define VKR_PQ(tipo, nombre, parametros, argumentos)                                               \
    tipo nombre parametros {                                                                       \
        static const auto f = reinterpret_cast<decltype(&::nombre)>(simbolo(#nombre));             \
        return f argumentos;                                                                       \
    }

extern "C" {

// The extern "C" definitions carry the library's own names, so the server engine's calls bind to
// these forwarders.
VKR_PQ(PGconn*, PQconnectdbParams,
       (const char* const* keywords, const char* const* values, int expand_dbname),
       (keywords, values, expand_dbname))
VKR_PQ(void, PQfinish, (PGconn * conn), (conn))
VKR_PQ(ConnStatusType, PQstatus, (const PGconn* conn), (conn))
VKR_PQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn))
VKR_PQ(char*, PQerrorMessage, (const PGconn* conn), (conn))
VKR_PQ(PGresult*, PQexec, (PGconn * conn, const char* query), (conn, query))
VKR_PQ(PGresult*, PQexecParams,
       (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,
        const char* const* paramValues, const int* paramLengths, const int* paramFormats,
        int resultFormat),
       (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
VKR_PQ(int, PQsendPrepare,
       (PGconn * conn, const char* stmtName, const char* query, int nParams,
        const Oid* paramTypes),
       (conn, stmtName, query, nParams, paramTypes))
VKR_PQ(int, PQsendQueryPrepared,
       (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues,
        const int* paramLengths, const int* paramFormats, int resultFormat),
       (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
VKR_PQ(int, PQsendQueryParams,
       (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,
        const char* const* paramValues, const int* paramLengths, const int* paramFormats,
        int resultFormat),
       (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
VKR_PQ(int, PQsendDescribePrepared, (PGconn * conn, const char* stmt), (conn, stmt))
VKR_PQ(PGresult*, PQgetResult, (PGconn * conn), (conn))
VKR_PQ(int, PQenterPipelineMode, (PGconn * conn), (conn))
VKR_PQ(int, PQexitPipelineMode, (PGconn * conn), (conn))
VKR_PQ(int, PQpipelineSync, (PGconn * conn), (conn))
VKR_PQ(PGpipelineStatus, PQpipelineStatus, (const PGconn* conn), (conn))
VKR_PQ(ExecStatusType, PQresultStatus, (const PGresult* res), (res))
VKR_PQ(char*, PQresultErrorMessage, (const PGresult* res), (res))
VKR_PQ(char*, PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))
VKR_PQ(int, PQntuples, (const PGresult* res), (res))
VKR_PQ(int, PQnfields, (const PGresult* res), (res))
VKR_PQ(char*, PQfname, (const PGresult* res, int field_num), (res, field_num))
VKR_PQ(Oid, PQftype, (const PGresult* res, int field_num), (res, field_num))
VKR_PQ(int, PQnparams, (const PGresult* res), (res))
VKR_PQ(Oid, PQparamtype, (const PGresult* res, int param_num), (res, param_num))
VKR_PQ(char*, PQcmdTuples, (PGresult * res), (res))
VKR_PQ(char*, PQgetvalue, (const PGresult* res, int tup_num, int field_num),
       (res, tup_num, field_num))
VKR_PQ(int, PQgetlength, (const PGresult* res, int tup_num, int field_num),
       (res, tup_num, field_num))
VKR_PQ(int, PQgetisnull, (const PGresult* res, int tup_num, int field_num),
       (res, tup_num, field_num))
VKR_PQ(void, PQclear, (PGresult * res), (res))

} // extern "C"
