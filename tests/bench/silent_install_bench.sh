#!/usr/bin/env bash
# What the silent install costs against a plain copy of the same driver files.
#
#   tests/bench/silent_install_bench.sh [BUILD_DIR] [MODELS:FILES:MEGABYTES ...]
#
# For each size it makes a medium from the assembled one (BUILD_DIR/medium)
# whose x64 PCL6 folder holds MODELS models and FILES driver files of
# MEGABYTES in all, made with pegen (PE images with version resources, padded
# to their size), and a Silent.ini with one printer per model on LPT1:. It
# then times, each on a fresh Windows 7 x64 machine, the silent install and a
# plain recursive copy (cp -r) of the same driver folder to the machine's
# drive C:, and prints both and their ratio.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1:20:5 10:200:50 50:1000:200 10:200:200 50:1000:5)
machine_tool="$build/tools/machine"
pegen="$build/tools/pegen/pegen"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }

make_medium() {  # models files megabytes -> $work/medium
    local models=$1 files=$2 megabytes=$3
    local medium="$work/medium" folder="$work/medium/MISC/Win2003VISTA_x64/PCL6"
    rm -rf "$medium"
    cp -r "$build/medium" "$medium"
    local helper
    helper=$(ls "$folder" | grep -i '64\.dll$' | head -1)
    find "$folder" -type f ! -name "$helper" ! -name ORDP6.GPD ! -name '*.cat' -delete
    local per=$(( files / models )) size=$(( megabytes * 1048576 / files ))
    [ "$per" -ge 2 ] || per=2
    local inf="$folder/OrdalP6.inf" insdrv="$medium/MISC/InsDrv.ini"
    {
        printf '[Version]\r\nSignature="$Windows NT$"\r\nClass=Printer\r\n'
        printf 'ClassGUID={4D36E979-E325-11CE-BFC1-08002BE10318}\r\nProvider=%%Ordal%%\r\n'
        printf 'CatalogFile=OrdalP6.cat\r\nDriverVer=04/01/2010,4.10.0.0\r\n\r\n'
        printf '[Manufacturer]\r\n%%Ordal%%=Ordal,NTamd64\r\n\r\n'
        for section in Ordal Ordal.NTamd64; do
            printf '[%s]\r\n' "$section"
            for ((m = 0; m < models; m++)); do
                printf '"Ordal LP B%03d PCL6"=B%03d,USBPRINT\\ORDALLP_B%03d,ORDALLP_B%03d\r\n' $m $m $m $m
            done
            printf '\r\n'
        done
        for ((m = 0; m < models; m++)); do
            printf '[B%03d]\r\nCopyFiles=B%03d_FILES\r\nDriverFile=B%03d_0.DLL\r\nDataFile=ORDP6.GPD\r\n' $m $m $m
            printf 'ConfigFile=B%03d_1.DLL\r\nDefaultDataType=RAW\r\n\r\n[B%03d_FILES]\r\n' $m $m
            for ((f = 0; f < per; f++)); do printf 'B%03d_%d.DLL\r\n' $m $f; done
            printf 'ORDP6.GPD\r\n%s\r\n\r\n' "$helper"
        done
        printf '[DestinationDirs]\r\nDefaultDestDir=66000\r\n\r\n[SourceDisksNames]\r\n1=%%Disk1%%,,,\r\n\r\n'
        printf '[SourceDisksFiles]\r\nORDP6.GPD=1\r\n%s=1\r\n' "$helper"
        for ((m = 0; m < models; m++)); do
            for ((f = 0; f < per; f++)); do printf 'B%03d_%d.DLL=1\r\n' $m $f; done
        done
        printf '\r\n[Strings]\r\nOrdal="Ordal"\r\nDisk1="Ordal printer driver disk"\r\n'
    } > "$inf"
    for ((m = 0; m < models; m++)); do
        for ((f = 0; f < per; f++)); do
            "$pegen" "$folder/$(printf 'B%03d_%d.DLL' $m $f)" --file-version 4.10.0.0 \
                --string FileVersion=4.10.0.0 --string CompanyName=Ordal --size "$size"
        done
    done
    # The models in the driver section of the x64 environment.
    local models_section
    models_section=$(for ((m = 0; m < models; m++)); do printf 'Ordal LP B%03d PCL6=PCL6\\r\\n' $m; done)
    awk -v add="$models_section" 'BEGIN {gsub(/\\r\\n/, "\r\n", add)}
        {print} /^\[Driver_X64_2003VISTA\]/ {printf "%s", add}' "$insdrv" > "$insdrv.new"
    mv "$insdrv.new" "$insdrv"
    {
        printf '[InstallComplete]\r\nReboot=0\r\n[SelectMenu]\r\nPrinter=1\r\n[Printer Info]\r\n'
        for ((m = 0; m < models; m++)); do printf 'P%d=Bench %03d,Ordal LP B%03d PCL6,LPT1:\r\n' $m $m $m; done
    } > "$medium/Silent.ini"
}

printf '%-8s %-6s %-6s %12s %12s %7s %s\n' models files MB "install s" "copy s" ratio result
for spec in "${sizes[@]}"; do
    IFS=: read -r models files megabytes <<< "$spec"
    make_medium "$models" "$files" "$megabytes"
    export HOST_MACHINE="$work/machine"
    "$machine_tool" init --preset win7-x64 "$HOST_MACHINE" > /dev/null
    # Virtual waits (service starts, polls) take no real time.
    sed -i 's/^Scale=.*/Scale=0.001/' "$HOST_MACHINE/machine.ini"
    settings="Z:$(printf '%s' "$work/medium/Silent.ini" | tr / '\\')"
    sync
    start=$(now)
    "$work/medium/Setup.exe" /S /CONFIG "$settings" /LOG 'C:\bench.log' > /dev/null 2>&1 || true
    install=$(awk -v a="$(now)" -v b="$start" 'BEGIN {print a - b}')
    installed=$("$machine_tool" printers | grep -c '^Bench ' || true)
    result="$installed/$models printers"
    rm -rf "$HOST_MACHINE"
    "$machine_tool" init --preset win7-x64 "$HOST_MACHINE" > /dev/null
    sync
    start=$(now)
    cp -r "$work/medium/MISC/Win2003VISTA_x64/PCL6" "$HOST_MACHINE/drives/c/copy"
    copy=$(awk -v a="$(now)" -v b="$start" 'BEGIN {print a - b}')
    printf '%-8s %-6s %-6s %12.3f %12.3f %7.2f %s\n' "$models" "$files" "$megabytes" "$install" "$copy" \
        "$(awk -v a="$install" -v b="$copy" 'BEGIN {print a / b}')" "$result"
    rm -rf "$HOST_MACHINE"
done
