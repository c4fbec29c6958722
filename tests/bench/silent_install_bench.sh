#!/usr/bin/env bash
# What the silent install costs against a plain copy of the same driver files,
# and what one build costs against another, side by side in one run.
#
#   tests/bench/silent_install_bench.sh [--runs N] [BUILD [BASE_BUILD]] [SET ...]
#
# BUILD (default: build) and BASE_BUILD are build folders with an assembled
# medium; with two, each measurement is taken of both, one after the other,
# run by run, so that both see the same load. SET is one of
#   models   media of 1, 5, 20 and 50 models (10 driver files and 1 MB each):
#            the cost of one model and of each further one
#   bytes    10 models of 200 files at 50 MB and at 500 MB: the cost of the
#            450 MB more against the plain copy's
#   fixed    the sample medium's own silent install (its Silent.ini), the
#            wizard from its start to its first page, and `machine init`
#   MODELS:FILES:MEGABYTES   one medium of that size
# (default: models bytes fixed).
#
# A medium of a size is the assembled one whose x64 PCL6 folder holds MODELS
# models and FILES driver files of MEGABYTES in all, made with pegen (PE
# images with version resources, padded to their size), and a Silent.ini with
# one printer per model on LPT1:. Each run times, on a fresh Windows 7 x64
# machine each, the silent install and then a plain recursive copy (cp -r) of
# the same driver folder to the machine's drive C:, for every size and build
# in turn, so that the sizes, like the builds, are compared under the same
# load. Every figure is the median of the runs (default 5): wall time and CPU
# time (user + system of the process and the programs it waited for), which a
# loaded machine changes far less.
set -euo pipefail
runs=5
builds=()
sets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        -h|--help) sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) if [ -d "$1" ]; then builds+=("$(cd "$1" && pwd)"); else sets+=("$1"); fi; shift ;;
    esac
done
[ ${#builds[@]} -gt 0 ] || builds=("$(cd build && pwd)")
[ ${#sets[@]} -gt 0 ] || sets=(models bytes fixed)
for b in "${builds[@]}"; do
    [ -x "$b/medium/Setup.exe" ] || { echo "no assembled medium in $b" >&2; exit 2; }
done
pegen="${builds[0]}/tools/pegen/pegen"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A build's short name: its folder's name, and its place when two share one.
name_of() {
    local i
    for i in "${!builds[@]}"; do
        if [ "${builds[$i]}" = "$1" ]; then
            if [ "$i" -gt 0 ] && [ "$(basename "${builds[0]}")" = "$(basename "$1")" ]; then
                echo "$(basename "$1")-$i"
            else
                basename "$1"
            fi
        fi
    done
}

# timed OUT CMD...: runs CMD, appends "WALL CPU" (seconds) to OUT.
# Bash's own timer, in milliseconds (time(1) counts in steps of 10 ms, too
# coarse for the fixed costs).
timed() {
    local out=$1; shift
    local TIMEFORMAT='%3R %3U %3S'
    { time "$@" > /dev/null 2>&1 || true; } 2> "$work/time"
    tail -1 "$work/time" | awk '{printf "%.3f %.3f\n", $1, $2 + $3}' >> "$out"
}

# median FILE COLUMN
median() {
    sort -g -k"$2,$2" "$1" | awk -v c="$2" '{v[NR] = $c} END {
        if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Reads the files under the paths, so that each timed step finds its inputs in
# the page cache: a file left alone for a while may have been dropped from it
# (the kernel pages cold memory out), and reading it again from the disk would
# be charged to whichever build happened to come first.
warm() {  # path...
    find "$@" -type f -exec cat {} + > /dev/null
}

# Memory the next step is about to fill (megabytes), written once and freed just
# before it is timed. A virtual machine's host may take back the memory the
# guest frees (free page reporting) and give it again only when it is touched;
# the first program to fill it pays for that, which a real machine does not
# have, and which fell on whichever build came first.
touch_memory() {  # megabytes
    [ -d /dev/shm ] || return 0
    local file="/dev/shm/silent-install-bench.$$"
    dd if=/dev/zero of="$file" bs=1M count="$1" status=none 2> /dev/null || true
    rm -f "$file"
}

fresh_machine() {  # build -> $HOST_MACHINE, a fresh machine whose waits take no real time
    rm -rf "$HOST_MACHINE"
    "$1/tools/machine" init --preset win7-x64 "$HOST_MACHINE" > /dev/null
    sed -i 's/^Scale=.*/Scale=0.001/' "$HOST_MACHINE/machine.ini"
}

# The driver files of a size, made once and linked into each build's medium.
make_files() {  # models files megabytes -> $work/files-M-F-MB
    local models=$1 files=$2 megabytes=$3 dir="$work/files-$1-$2-$3"
    [ -d "$dir" ] && return
    mkdir -p "$dir"
    local per=$(( files / models )) size=$(( megabytes * 1048576 / files ))
    [ "$per" -ge 2 ] || per=2
    for ((m = 0; m < models; m++)); do
        for ((f = 0; f < per; f++)); do
            "$pegen" "$dir/$(printf 'B%03d_%d.DLL' $m $f)" --file-version 4.10.0.0 \
                --string FileVersion=4.10.0.0 --string CompanyName=Ordal --size "$size"
        done
    done
}

make_medium() {  # build key models files megabytes -> $work/medium-<key>-<n>
    local build=$1 key=$2 models=$3 files=$4 megabytes=$5
    local medium="$work/medium-$key-$(name_of "$build")" folder
    folder="$medium/MISC/Win2003VISTA_x64/PCL6"
    rm -rf "$medium"
    cp -r "$build/medium" "$medium"
    local helper
    helper=$(ls "$folder" | grep -i '64\.dll$' | head -1)
    find "$folder" -type f ! -name "$helper" ! -name ORDP6.GPD ! -name '*.cat' -delete
    make_files "$models" "$files" "$megabytes"
    cp -l "$work/files-$models-$files-$megabytes"/* "$folder"/
    local per=$(( files / models ))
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

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# One run of a size for a build: the install, then the copy. Results in
# $work/r-<key>-<build>-{install,copy}, printers made in ...-printers.
run_size() {  # key build
    local key=$1 build=$2 n megabytes=${spec_mb[$1]}
    n=$(name_of "$build")
    local medium="$work/medium-$key-$n" out="$work/r-$key-$n"
    export HOST_MACHINE="$work/machine"
    fresh_machine "$build"
    sync
    warm "$medium"
    touch_memory $(( 3 * megabytes + 64 ))  # two copies of the files, and the rest
    timed "$out-install" "$medium/Setup.exe" /S /CONFIG "$(windows_path "$medium/Silent.ini")" /LOG 'C:\bench.log'
    "$build/tools/machine" printers | grep -c '^Bench ' >> "$out-printers" || true
    fresh_machine "$build"
    sync
    warm "$medium/MISC/Win2003VISTA_x64/PCL6"
    touch_memory $(( megabytes + 64 ))
    timed "$out-copy" cp -r "$medium/MISC/Win2003VISTA_x64/PCL6" "$HOST_MACHINE/drives/c/copy"
    rm -rf "$HOST_MACHINE"
}

# The fixed costs of a build, one run each.
run_fixed() {  # build
    local build=$1 n
    n=$(name_of "$build")
    local medium="$work/medium-fixed-$n" out="$work/r-fixed-$n"
    export HOST_MACHINE="$work/machine"
    # The sample medium's silent install, with its own settings.
    fresh_machine "$build"
    sync
    warm "$medium"
    touch_memory 64
    timed "$out-sample" "$medium/Setup.exe" /S /CONFIG "$(windows_path "$medium/Silent.ini")" /LOG 'C:\bench.log'
    "$build/tools/machine" printers | grep -c '^Ordal LP 1200' >> "$out-printers" || true
    # The wizard, from its start to its first page: the process ends itself
    # right after the page is journalled.
    fresh_machine "$build"
    printf 'dialog 3044\nclick "Cancel"\nbox "cancel the installation" YES\ndialog 3047\nclick "&Finish"\n' \
        > "$work/ui-script"
    warm "$medium"
    touch_memory 64
    HOST_UI=script HOST_UI_SCRIPT="$work/ui-script" HOST_KILL_AT="template=3044" \
        timed "$out-wizard" "$medium/Setup.exe" /LOG 'C:\bench.log'
    # A fresh machine.
    rm -rf "$HOST_MACHINE"
    warm "$build/tools/machine"
    touch_memory 64
    timed "$out-init" "$build/tools/machine" init --preset win7-x64 "$HOST_MACHINE"
    rm -rf "$HOST_MACHINE"
}

declare -A spec_models spec_files spec_mb
results=()  # keys of the sizes measured, in order
for set in "${sets[@]}"; do
    case "$set" in
        models) specs=(1:10:1 5:50:5 20:200:20 50:500:50) ;;
        bytes) specs=(10:200:50 10:200:500) ;;
        fixed) specs=(fixed) ;;
        *:*:*) specs=("$set") ;;
        *) echo "unknown set: $set" >&2; exit 2 ;;
    esac
    for spec in "${specs[@]}"; do
        if [ "$spec" = fixed ]; then
            for b in "${builds[@]}"; do
                rm -rf "$work/medium-fixed-$(name_of "$b")"
                cp -r "$b/medium" "$work/medium-fixed-$(name_of "$b")"
            done
            results+=(fixed)
            continue
        fi
        IFS=: read -r models files megabytes <<< "$spec"
        key="$models-$files-$megabytes"
        spec_models[$key]=$models spec_files[$key]=$files spec_mb[$key]=$megabytes
        for b in "${builds[@]}"; do make_medium "$b" "$key" "$models" "$files" "$megabytes"; done
        results+=("$key")
    done
done

# Run by run, every size for every build in turn: a marginal cost is the
# difference between two sizes, which then see the same state of the machine,
# as the two builds do.
for ((r = 0; r < runs; r++)); do
    for key in "${results[@]}"; do
        for b in "${builds[@]}"; do
            if [ "$key" = fixed ]; then run_fixed "$b"; else run_size "$key" "$b"; fi
        done
    done
done

# ---- the report ---------------------------------------------------------------

echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the end; median of $runs runs; wall / CPU seconds"
for b in "${builds[@]}"; do echo "  $(name_of "$b"): $b"; done
printf '\n%-6s %-6s %-5s %-14s %16s %16s %9s %s\n' models files MB build "install wall/CPU" "copy wall/CPU" \
    "CPU ratio" printers
for key in "${results[@]}"; do
    [ "$key" = fixed ] && continue
    for b in "${builds[@]}"; do
        n=$(name_of "$b") out="$work/r-$key-$(name_of "$b")"
        iw=$(median "$out-install" 1) ic=$(median "$out-install" 2)
        cw=$(median "$out-copy" 1) cc=$(median "$out-copy" 2)
        printf '%-6s %-6s %-5s %-14s %7.3f / %6.3f %7.3f / %6.3f %9.1f %s\n' "${spec_models[$key]}" \
            "${spec_files[$key]}" "${spec_mb[$key]}" "$n" "$iw" "$ic" "$cw" "$cc" \
            "$(awk -v a="$ic" -v b="$cc" 'BEGIN {print (b > 0 ? a / b : 0)}')" \
            "$(sort -n "$out-printers" | head -1)/${spec_models[$key]}"
    done
done

# Marginal costs between sizes of the same kind: per model between the model
# counts, per megabyte between the byte sizes.
marginal() {  # key1 key2 unit-label divisor-kind
    local a=$1 z=$2
    for b in "${builds[@]}"; do
        local n; n=$(name_of "$b")
        local ra="$work/r-$a-$n" rz="$work/r-$z-$n"
        awk -v label="$3" -v n="$n" -v d="$4" \
            -v iw1="$(median "$ra-install" 1)" -v iw2="$(median "$rz-install" 1)" \
            -v ic1="$(median "$ra-install" 2)" -v ic2="$(median "$rz-install" 2)" \
            -v cw1="$(median "$ra-copy" 1)" -v cw2="$(median "$rz-copy" 1)" \
            -v cc1="$(median "$ra-copy" 2)" -v cc2="$(median "$rz-copy" 2)" 'BEGIN {
            printf "  %-22s %-14s install %7.1f / %7.1f ms, copy %6.1f / %6.1f ms (wall / CPU)", label, n,
                (iw2 - iw1) * 1000 / d, (ic2 - ic1) * 1000 / d, (cw2 - cw1) * 1000 / d, (cc2 - cc1) * 1000 / d
            if (cc2 - cc1 > 0) printf ", CPU %.1f times the copy", (ic2 - ic1) / (cc2 - cc1)
            printf "\n" }'
    done
}
prev=""
for key in "${results[@]}"; do
    [ "$key" = fixed ] && { prev=""; continue; }
    if [ -n "$prev" ]; then
        pm=${spec_models[$prev]} km=${spec_models[$key]} pb=${spec_mb[$prev]} kb=${spec_mb[$key]}
        if [ "$km" -gt "$pm" ]; then
            [ -n "${printed_model_head:-}" ] || { echo; echo "each further model"; printed_model_head=1; }
            marginal "$prev" "$key" "$pm to $km models" $((km - pm))
        elif [ "$km" -eq "$pm" ] && [ "$kb" -gt "$pb" ]; then
            echo; echo "each further megabyte ($pb to $kb MB, $km models)"
            marginal "$prev" "$key" "per MB" $((kb - pb))
        fi
    fi
    prev=$key
done

for key in "${results[@]}"; do
    [ "$key" = fixed ] || continue
    echo
    printf '%-40s' "fixed costs (wall / CPU s)"
    for b in "${builds[@]}"; do printf ' %20s' "$(name_of "$b")"; done
    echo
    for what in "sample:the sample medium's silent install" "wizard:the wizard to its first page" \
                "init:machine init"; do
        printf '%-40s' "${what#*:}"
        for b in "${builds[@]}"; do
            out="$work/r-fixed-$(name_of "$b")-${what%%:*}"
            printf ' %9.3f / %8.3f' "$(median "$out" 1)" "$(median "$out" 2)"
        done
        echo
    done
    for b in "${builds[@]}"; do
        echo "  $(name_of "$b"): the sample install made $(sort -n "$work/r-fixed-$(name_of "$b")-printers" | head -1)/2 printers"
    done
done
