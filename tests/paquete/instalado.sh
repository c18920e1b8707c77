#!/usr/bin/env bash
# The installed program: an existing build put into a fresh root, then the program started from
# there under a virtual X server with a brand-new home folder, three times:
#   1. first start: the location question is answered Yes (the default); the empty database of
#      the installation is copied to the user's data folder and becomes VKR-NELCA.mdb there;
#   2. second start: no question, nothing copied, the main window again;
#   3. after an "upgrade" (a newer VKR-Provi.mdb installed): the user's data is transferred into
#      the new file and the old one is kept as BD.OLD, all in the data folder.
# The installed tree must not change, and the main window must be reached each time. The
# installed command-line tool, run from the same root and home, must use the same folders: the
# database of WIN.INI, the templates of the share folder, and the settings file in the user's
# configuration folder, owner-only once it holds the password the program then opens with.
#   tests/paquete/instalado.sh <build folder>        the root comes from `cmake --install`
#   tests/paquete/instalado.sh <build folder> deb    the root is the Debian package unpacked
# The package is made by CPack with the build's configuration (what `--target package` runs),
# must pass lintian without errors and have dependencies apt can satisfy here; once everything
# passed it is left in the build folder, where `--target package` puts it.
set -euo pipefail

build=$(cd "$1" && pwd)
forma=${2:-cmake}
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
raiz=$trabajo/raiz
casa=$trabajo/casa
mkdir -p "$casa" "$trabajo/run"
chmod 700 "$trabajo/run"

falla() { echo "FALLA: $*" >&2; exit 1; }

instalar_con_cmake() {
  DESTDIR=$raiz cmake --install "$build" --prefix /usr >"$trabajo/install.log" || {
    cat "$trabajo/install.log"; falla "cmake --install"; }
}

instalar_paquete() {
  for h in cpack dpkg-deb lintian apt-get; do
    command -v "$h" >/dev/null || falla "falta $h (scripts/install-deps.sh lo instala)"
  done
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$trabajo/cpack" >"$trabajo/cpack.log" 2>&1 || {
    cat "$trabajo/cpack.log"; falla "cpack"; }
  local debs=("$trabajo"/cpack/*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { cat "$trabajo/cpack.log"; falla "cpack no dejó un .deb"; }
  deb=${debs[0]}
  local version arq
  version=$(dpkg-deb -f "$deb" Version)
  arq=$(dpkg --print-architecture)
  [ "$(dpkg-deb -f "$deb" Package)" = vkr-nelca ] || falla "nombre del paquete: $(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arq" ] || falla "arquitectura: $(dpkg-deb -f "$deb" Architecture)"
  [ "$(basename "$deb")" = "vkr-nelca_${version}_${arq}.deb" ] || falla "nombre del archivo: $(basename "$deb")"
  # The libraries' packages come from dpkg-shlibdeps; the Spanish dialogs and the X11 plugin by hand.
  local dep
  dep=$(dpkg-deb -f "$deb" Depends)
  for d in libqt6widgets6 libsqlcipher0 libzint qt6-translations-l10n qt6-qpa-plugins libpq5; do
    [[ "$dep" == *"$d"* ]] || falla "Depends no nombra $d: $dep"
  done

  # Errors fail; warnings and notes are shown.
  lintian --fail-on error --display-info "$deb" >"$trabajo/lintian.log" 2>&1 || {
    cat "$trabajo/lintian.log"; falla "lintian encontró errores"; }
  echo "lintian $(basename "$deb"):"
  grep -v 'running with root privileges' "$trabajo/lintian.log" || echo "  (nada)"

  # `apt install ./<package>.deb` simulated (no locks, no changes): the dependencies resolve.
  apt-get install -s -q --no-download "$deb" >"$trabajo/apt.log" 2>&1 || {
    cat "$trabajo/apt.log"; falla "apt no puede instalar el paquete"; }

  mkdir -p "$raiz"
  dpkg-deb -x "$deb" "$raiz" || falla "dpkg-deb -x"
}

case $forma in
  cmake) instalar_con_cmake ;;
  deb) instalar_paquete ;;
  *) falla "forma desconocida: $forma (cmake o deb)" ;;
esac

prog=$raiz/usr/bin/VKR-Nelca
share=$raiz/usr/share/vkr-nelca
for f in "$prog" "$share/VKR-Provi.mdb" "$share/crppsi2601.rpt" "$share/ayuda/0001-ventana-principal.html" \
         "$share/datos/4613Pref.csv" \
         "$raiz/usr/share/applications/org.vkrnelca.VKRNelca.desktop" \
         "$raiz/usr/share/metainfo/org.vkrnelca.VKRNelca.metainfo.xml" \
         "$raiz/usr/share/icons/hicolor/scalable/apps/vkr-nelca.svg" \
         "$raiz/usr/share/icons/hicolor/48x48/apps/vkr-nelca.png" \
         "$raiz/usr/share/man/man1/VKR-Nelca.1.gz"; do
  [ -e "$f" ] || falla "no se instaló $f"
done
[ ! -e "$raiz/usr/bin/vkr" ] || [ -e "$raiz/usr/share/man/man1/vkr.1.gz" ] || falla "vkr sin página de manual"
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
    ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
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

vkr=$raiz/usr/bin/vkr
correr_vkr() {
  env -i PATH="$PATH" HOME="$casa" XDG_RUNTIME_DIR="$trabajo/run" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    TZ=America/Argentina/Buenos_Aires QT_LOGGING_RULES='qt.qpa.*=false' timeout 120 "$vkr" "$@"
}
if [ -x "$vkr" ]; then
  correr_vkr base verificar >"$trabajo/vkr.log" 2>&1 || {
    cat "$trabajo/vkr.log"; falla "vkr base verificar desde la instalación"; }
  grep -q "La base de datos está sana." "$trabajo/vkr.log" || {
    cat "$trabajo/vkr.log"; falla "vkr no verificó la base de la carpeta de datos"; }
  # A direct taxpayer with a saved declaration: form 601 needs its template from the share folder.
  sqlcipher -bail "$datos/VKR-NELCA.mdb" >"$trabajo/sql.log" 2>&1 <<'SQL' || { cat "$trabajo/sql.log"; falla "sqlcipher"; }
PRAGMA key = 'KTQBMLAZP4';
INSERT INTO "4613Con" (nCuit, nCodDpcia, cTipoCont, cRazSoc, nCodCalle, CNomCalle, nNroDom, nCodLoc)
  VALUES (20123456786, 1, 'D', 'PRUEBA DEL PAQUETE', 1, 'AV. MITRE', 1234, 101);
INSERT INTO "4613Bol" (nCuit, nCodDpcia, nMesDec, nAnoDec, nTipoDDJJ, FecVenc, nRetenc, nPagCta,
  nSaldoAntFavor, nFSP, nMontoFSP, nCheque, cBanco, cLocaBco, FecChq)
  VALUES (20123456786, 1, 5, 2024, 1, '2024-06-20', 0, 0, 0, 411.52, 41152, 1, 'NACION', 'POSADAS', '2024-06-18');
INSERT INTO "4613Det" VALUES (20123456786, 1, 1, 101110, 3, 41152, 1234.56);
SQL
  correr_vkr imprimir 601 --cuit 20123456786 --dependencia 1 --periodo 05/2024 \
    --pdf "$trabajo/f601.pdf" >"$trabajo/vkr.log" 2>&1 || {
    cat "$trabajo/vkr.log"; falla "vkr imprimir 601 desde la instalación"; }
  [ -s "$trabajo/f601.pdf" ] && [ -s "$trabajo/f601-2.pdf" ] || falla "vkr no escribió los dos ejemplares del 601"
fi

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
# The password changed by the tool is kept where the program reads it, readable by the user only.
if [ -x "$vkr" ]; then
  printf 'Clave-Del-Paquete-1\n' | correr_vkr base cambiar-clave >"$trabajo/vkr.log" 2>&1 || {
    cat "$trabajo/vkr.log"; falla "vkr base cambiar-clave"; }
  ini=$casa/.config/VKR-Nelca/VKR-Nelca.ini
  [ -f "$ini" ] || falla "vkr no guardó la clave en $ini"
  [ "$(stat -c %a "$ini")" = 600 ] || falla "$ini queda con permisos $(stat -c %a "$ini")"
  correr_vkr base verificar >"$trabajo/vkr.log" 2>&1 || {
    cat "$trabajo/vkr.log"; falla "vkr no abre la base con la clave nueva"; }
  arrancar "con la clave cambiada por vkr"
  listar >"$trabajo/despues"
  diff <(grep -v '/vkr-nelca/VKR-Provi.mdb ' "$trabajo/antes") \
       <(grep -v '/vkr-nelca/VKR-Provi.mdb ' "$trabajo/despues") || falla "vkr escribió en la carpeta instalada"
fi
if [ "$forma" = deb ]; then
  cp "$deb" "$build/" || falla "no se pudo dejar el paquete en $build"
  echo "paquete instalado: bien ($build/$(basename "$deb"))"
else
  echo "programa instalado: bien"
fi
