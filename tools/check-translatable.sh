#!/usr/bin/env bash
# Fails when a source file of the program holds a user-visible text that does not go through
# translation: a string literal with Chinese characters (or full-width punctuation) outside the
# arguments of tr(), QCoreApplication::translate(), QT_TRANSLATE_NOOP(), QT_TR_NOOP() or the
# Qt-free libraries' ScreenTr() and SettingsTr(). Comments are not texts. What is deliberately
# left in Chinese (log texts, the print helper's own report) is listed with its reason in
# tools/translatable-exempt.txt. Prints every offending literal with its place.
#
#   tools/check-translatable.sh [SOURCE-TREE]     (default: this repository)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

folders=(app archive cli console export platform protocol report screens settings serial sim)
exempt=tools/translatable-exempt.txt

mapfile -t files < <(for f in "${folders[@]}"; do [ -d "$f" ] && find "$f" -type f \( -name '*.cpp' -o -name '*.h' \); done | sort)
perl -CSD -e '
use strict;
use warnings;
my %calls = map { $_ => 1 } qw(tr translate QT_TRANSLATE_NOOP QT_TR_NOOP QUORIX_TRANSLATE_NOOP
                                ScreenTr SettingsTr);
my $exemptFile = shift @ARGV;
my %exempt;
open(my $ex, "<:encoding(UTF-8)", $exemptFile) or die "$exemptFile: $!\n";
while (my $line = <$ex>) {
    chomp $line;
    next if $line =~ /^\s*(#|$)/;
    my ($path, $text) = split /\t+/, $line, 2;
    $exempt{$path}{defined $text ? $text : ""} = 0;
}
close $ex;
my $bad = 0;
for my $file (@ARGV) {
    open(my $fh, "<:encoding(UTF-8)", $file) or die "$file: $!\n";
    local $/;
    my $src = <$fh>;
    close $fh;
    my @stack;          # the name before each open parenthesis
    my $last = "";      # the identifier just before, when nothing else came between
    my $line = 1;
    my $i = 0;
    my $n = length $src;
    while ($i < $n) {
        my $c = substr($src, $i, 1);
        if ($c eq "\n") { $line++; $i++; next; }
        if (substr($src, $i, 2) eq "//") {
            my $end = index($src, "\n", $i);
            $i = $end < 0 ? $n : $end;
            next;
        }
        if (substr($src, $i, 2) eq "/*") {
            my $end = index($src, "*/", $i + 2);
            $end = $end < 0 ? $n : $end + 2;
            $line += (substr($src, $i, $end - $i) =~ tr/\n//);
            $i = $end;
            next;
        }
        if ($c eq "\x27") {   # a character literal
            $i++;
            while ($i < $n && substr($src, $i, 1) ne "\x27") { $i += substr($src, $i, 1) eq "\\" ? 2 : 1; }
            $i++;
            $last = "";
            next;
        }
        if ($c eq "\"" || substr($src, $i, 2) eq "R\"") {
            my $start = $line;
            my $text;
            if ($c eq "R") {
                my $open = index($src, "(", $i);
                my $delim = substr($src, $i + 2, $open - $i - 2);
                my $end = index($src, ")$delim\"", $open);
                $text = substr($src, $open + 1, $end - $open - 1);
                $i = $end + length($delim) + 2;
            } else {
                my $j = $i + 1;
                while ($j < $n && substr($src, $j, 1) ne "\"") { $j += substr($src, $j, 1) eq "\\" ? 2 : 1; }
                $text = substr($src, $i + 1, $j - $i - 1);
                $i = $j + 1;
            }
            $line += ($text =~ tr/\n//);
            if ($text =~ /[\x{3000}-\x{303f}\x{3400}-\x{9fff}\x{ff00}-\x{ffef}]/
                && !grep { $calls{$_} } @stack) {
                my $ok = 0;
                if (my $rules = $exempt{$file}) {
                    for my $pattern (keys %$rules) {
                        if ($pattern eq "" || index($text, $pattern) >= 0) { $rules->{$pattern}++; $ok = 1; }
                    }
                }
                if (!$ok) {
                    print "$file:$start: not translated: \"$text\"\n";
                    $bad = 1;
                }
            }
            $last = "";
            next;
        }
        if ($c =~ /[A-Za-z_]/) {
            my ($word) = substr($src, $i) =~ /^([A-Za-z_][A-Za-z_0-9]*)/;
            $last = $word;
            $i += length $word;
            next;
        }
        if ($c eq "(") { push @stack, $last; $last = ""; $i++; next; }
        if ($c eq ")") { pop @stack; $last = ""; $i++; next; }
        $last = "" unless $c =~ /\s/;
        $i++;
    }
}
# An exemption that no longer matches anything is stale: the list stays exact.
for my $path (sort keys %exempt) {
    for my $pattern (sort keys %{$exempt{$path}}) {
        if (!$exempt{$path}{$pattern}) {
            print "$exemptFile: \"$path\t$pattern\" matches nothing any more\n";
            $bad = 1;
        }
    }
}
exit $bad;
' "$exempt" "${files[@]}"
