#!/bin/sh
# Builds the per-user test package into $1 (product code $2, version $3; $4 "assembly" adds the
# assembly tables with one .NET assembly row for the main component; $5 the package code, a
# fresh one when not given): one small file and
# one registry value, a component kept 32-bit, shortcut rows in two folders and a ProgId table for the rename fix-ups.
# Files are marked compressed (0x4000): Wine reads an embedded cabinet only then once the
# package's Word Count says "uncompressed source".
set -e
out=$1 code=$2 version=${3:-1.0.0} kind=${4:-} package=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
cd "$out"
rm -f fixture.msi fixture.done fixture.failed
echo "fixture file" > readme.txt
{
  wixl -D ProductCode="$code" -D Version="$version" -o fixture.msi "$here/fixture.wxs" &&
  msibuild fixture.msi \
    -q "UPDATE \`File\` SET \`Attributes\` = 16896" \
    -q "INSERT INTO \`Shortcut\` (\`Shortcut\`, \`Directory_\`, \`Name\`, \`Component_\`, \`Target\`, \`Description\`) VALUES ('S1', 'INSTALLDIR', 'OLDNAME', 'MainFile', 'Main', 'old one')" \
    -q "INSERT INTO \`Shortcut\` (\`Shortcut\`, \`Directory_\`, \`Name\`, \`Component_\`, \`Target\`, \`Description\`) VALUES ('S2', 'OTHERDIR', 'KEEPNAME', 'MainFile', 'Main', 'kept')" \
    -q "INSERT INTO \`Component\` (\`Component\`, \`Directory_\`, \`Attributes\`) VALUES ('Stays32', 'INSTALLDIR', 512)" \
    -q "CREATE TABLE \`ProgId\` (\`ProgId\` CHAR(255) NOT NULL, \`ProgId_Parent\` CHAR(255), \`Class_\` CHAR(38), \`Description\` CHAR(255) LOCALIZABLE, \`Icon_\` CHAR(72), \`IconIndex\` INT PRIMARY KEY \`ProgId\`)" \
    -q "INSERT INTO \`ProgId\` (\`ProgId\`, \`Description\`) VALUES ('PLACEHOLDER.1', 'old description')" &&
  if [ "$kind" = assembly ]; then
    msibuild fixture.msi \
      -q "CREATE TABLE \`MsiAssembly\` (\`Component_\` CHAR(72) NOT NULL, \`Feature_\` CHAR(38) NOT NULL, \`File_Manifest\` CHAR(72), \`File_Application\` CHAR(72), \`Attributes\` INT PRIMARY KEY \`Component_\`)" \
      -q "CREATE TABLE \`MsiAssemblyName\` (\`Component_\` CHAR(72) NOT NULL, \`Name\` CHAR(255) NOT NULL, \`Value\` CHAR(255) NOT NULL PRIMARY KEY \`Component_\`, \`Name\`)" \
      -q "INSERT INTO \`MsiAssembly\` (\`Component_\`, \`Feature_\`, \`Attributes\`) VALUES ('MainFile', 'Main', 0)" \
      -q "INSERT INTO \`MsiAssemblyName\` (\`Component_\`, \`Name\`, \`Value\`) VALUES ('MainFile', 'Name', 'Fixture.Assembly')" \
      -q "INSERT INTO \`MsiAssemblyName\` (\`Component_\`, \`Name\`, \`Value\`) VALUES ('MainFile', 'Version', '1.0.0.0')"
  fi &&
  if [ -n "$package" ]; then
    msibuild fixture.msi -s "Fixture App" "Fixture Maker" "Intel;1033" "$package"
  fi &&
  touch fixture.done
} > fixture.log 2>&1 || touch fixture.failed
