#!/bin/sh
# check_library.sh LIBRARY --
#	The package library must need nothing but the C library at load time
#	and export nothing but its two initialisation entry points.
lib=$1
status=0

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for dep in $needed; do
    case $dep in
    libc.so.*|libm.so.*) ;;
    *) echo "unexpected dependency: $dep"; status=1 ;;
    esac
done

exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBVWRG]$/ {print $3}' | sort | tr '\n' ' ')
if [ "$exported" != "Seqdelta_Init Seqdelta_SafeInit " ]; then
    echo "unexpected exports: $exported"
    status=1
fi

[ $status -eq 0 ] && echo "dependencies: $needed; exports: $exported"
exit $status
