#!/usr/bin/env bash
# The installed program: `cmake --install` of an existing build into a fresh root, then the
# program started from there under a virtual X server with a brand-new home folder, three times:
#   1. first start: the location question is answered Yes (the default); the empty database of
#      the installation is copied to the user's data folder and becomes VKR-NELCA.mdb there;
#   2. second start: no question, nothing copied, the main window again;
#   3. after an "upgrade" (a newer VKR-Provi.mdb installed): the user's data is transferred into
#      the new file and the old one is kept as BD.OLD, all in the data folder.
# The installed tree must not change, and the main window must be reached each time.
#   tests/paquete/instalado.sh <build folder>
set -euo pipefail

build=$(cd "$1" && pwd)
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
raiz=$trabajo/raiz
casa=$trabajo/casa
mkdir -p "$casa" "$trabajo/run"
chmod 700 "$trabajo/run"

falla() { echo "FALLA: $*" >&2; exit 1; }

DESTDIR=$raiz cmake --install "$build" --prefix /usr >"$trabajo/install.log" || {
  cat "$trabajo/install.log"; falla "cmake --install"; }

prog=$raiz/usr/bin/VKR-Nelca
share=$raiz/usr/share/vkr-nelca
for f in "$prog" "$share/VKR-Provi.mdb" "$share/crppsi2601.rpt" "$share/ayuda/0001-ventana-principal.html" \
         "$share/datos/4613Pref.csv" \
         "$raiz/usr/share/applications/org.vkrnelca.VKRNelca.desktop" \
         "$raiz/usr/share/metainfo/org.vkrnelca.VKRNelca.metainfo.xml" \
         "$raiz/usr/share/icons/hicolor/scalable/apps/vkr-nelca.svg" \
         "$raiz/usr/share/icons/hicolor/48x48/apps/vkr-nelca.png"; do
  [ -e "$f" ] || falla "no se instaló $f"
done
[ ! -e "$raiz/usr/bin/VKR-Provi.mdb" ] || falla "la base vacía quedó junto al ejecutable"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$raiz/usr/share/applications/org.vkrnelca.VKRNelca.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic \
    "$raiz/usr/share/metainfo/org.vkrnelca.VKRNelca.metainfo.xml" >"$trabajo/as.log" 2>&1 ||
    { cat "$trabajo/as.log"; falla "appstreamcli validate"; }
fi

listar() { (cd "$raiz" && find . -printf '%p %s %T@\n' | sort); }
listar >"$trabajo/antes"

arrancar() {
  env -i PATH="$PATH" HOME="$casa" XDG_RUNTIME_DIR="$trabajo/run" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    TZ=America/Argentina/Buenos_Aires QT_QPA_PLATFORM=xcb QT_LOGGING_RULES='qt.qpa.*=false' \
    VKR_MENSAJES=consola VKR_ARRANQUE=medir \
    timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" "$prog" >"$trabajo/salida" 2>&1 || {
    cat "$trabajo/salida"; falla "el programa instalado no terminó bien ($1)"; }
  grep -q "ventana principal" "$trabajo/salida" || {
    cat "$trabajo/salida"; falla "no se llegó a la ventana principal ($1)"; }
}

datos=$casa/.local/share/VKR-Nelca
pregunta="¿La base de datos se encuentra ubicada en este equipo?"

arrancar "primer inicio"
grep -qF "$pregunta" "$trabajo/salida" || falla "faltó la pregunta del primer inicio"
[ -f "$datos/VKR-NELCA.mdb" ] || falla "la base no está en $datos"
[ ! -e "$datos/VKR-Provi.mdb" ] || falla "VKR-Provi.mdb no pasó a ser VKR-NELCA.mdb"
grep -qx "Path=$datos" <(tr -d '\r' <"$casa/.config/WIN.INI") || {
  cat "$casa/.config/WIN.INI"; falla "WIN.INI no apunta a la carpeta de datos"; }

arrancar "segundo inicio"
! grep -qF "$pregunta" "$trabajo/salida" || falla "la pregunta se repitió"
[ ! -e "$datos/VKR-Provi.mdb" ] || falla "se volvió a copiar VKR-Provi.mdb"
[ ! -e "$datos/BD.OLD" ] || falla "hubo un traslado sin instalación nueva"

listar >"$trabajo/despues"
diff "$trabajo/antes" "$trabajo/despues" || falla "el programa escribió en la carpeta instalada"

# A new package version brings a newer empty database: the next start moves the data into it.
touch -d '+1 minute' "$share/VKR-Provi.mdb"
arrancar "después de actualizar"
[ -f "$datos/BD.OLD" ] || falla "el traslado no dejó BD.OLD en $datos"
[ -f "$datos/VKR-NELCA.mdb" ] && [ ! -e "$datos/VKR-Provi.mdb" ] || falla "traslado incompleto"
echo "programa instalado: bien"
