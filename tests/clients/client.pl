#!/usr/bin/perl
# Runs the cases of cases.json through DBD::Firebird with bound parameters:
#   client.pl CASES FRONT DATABASE    (FRONT: legacy or udr)
# The user and password come from ISC_USER and ISC_PASSWORD. Prints one line
# per case and exits 1 when a case fails.
use strict;
use warnings;
use DBI;
use JSON::PP;
use B;

my ($cases_file, $front, $database) = @ARGV;
open(my $fh, '<:raw', $cases_file) or die "$cases_file: $!";
my $cases = JSON::PP->new->utf8->decode(do { local $/; <$fh> })->{cases};
my $dbh = DBI->connect("dbi:Firebird:db=$database;ib_charset=UTF8", $ENV{ISC_USER}, $ENV{ISC_PASSWORD},
                       { RaiseError => 1, PrintError => 0, AutoCommit => 1, ib_enable_utf8 => 1 })
  or die $DBI::errstr;
binmode(STDOUT, ':utf8');
# DBD::Firebird (1.39 at least) sends a text bound to a date or time
# parameter with a character set of no meaning, which the Firebird 6
# snapshot refuses ("Implementation of text subtype 119 not located", the
# number changing from run to run; built-in functions alike) and older
# engines ignore. There such a parameter goes as the text it is, which the
# engine converts: CAST(? AS VARCHAR(30)).
my ($engine) = $dbh->selectrow_array("SELECT RDB\$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB\$DATABASE");
my $dates_as_text = $engine =~ /^(\d+)/ && $1 >= 6;
print "perl: date and time parameters as CAST(? AS VARCHAR(30)) on Firebird $engine\n" if $dates_as_text;
my $failed = 0;
for my $c (@$cases) {
    my $f = $c->{front} // 'both';
    next if $f ne 'both' && $f ne $front;
    (my $sql = $c->{sql}) =~ s/\?t\((\d+)\)/$front eq 'legacy' ? "CAST(? AS VARCHAR($1))" : '?'/ge;
    if ($dates_as_text) {
        $sql =~ s/\?dt/CAST(? AS VARCHAR(30))/g;
        $sql =~ s/CAST\(\? AS (DATE|TIME|TIMESTAMP)\)/CAST(CAST(? AS VARCHAR(30)) AS $1)/g;
    }
    $sql =~ s/\?dt/?/g;
    # Bytes go as bytes (not as characters to encode).
    my @params = map { ref($_) eq 'HASH' ? pack('H*', $_->{hex}) : $_ } @{ $c->{params} };
    my ($got, $err);
    eval {
        my $sth = $dbh->prepare($sql);
        $sth->execute(@params);
        ($got) = $sth->fetchrow_array unless $c->{exec};
        $sth->finish;
        1;
    } or $err = $@ || 'unknown error';
    my $expect = ref($c->{expect}) eq 'HASH' && exists $c->{expect}{perl} ? $c->{expect}{perl} : $c->{expect};
    my $error = ref($c->{error}) eq 'HASH' ? $c->{error}{perl} : $c->{error};
    my $ok;
    if ($error && $error ne 'may' || $error && defined $err) {
        $ok = defined $err;
    } elsif (defined $err) {
        $ok = 0;
    } elsif ($c->{exec}) {
        $ok = 1;
    } elsif (!defined $expect || !defined $got) {
        $ok = !defined $expect && !defined $got;
    } elsif (ref($expect) eq 'HASH') {
        $ok = unpack('H*', $got) eq $expect->{hex};
        $got = unpack('H*', $got);
    } elsif (B::svref_2object(\$expect)->FLAGS & (B::SVf_IOK | B::SVf_NOK)) {  # a JSON number
        $ok = abs($got - $expect) <= 1e-12 * (abs($expect) > 1 ? abs($expect) : 1);
    } else {
        $ok = $got eq $expect;
    }
    my $shown = defined $err ? "error: " . ($err =~ s/\s+/ /gr) : defined $got ? "'" . ($got =~ s/\r/\\r/gr =~ s/\n/\\n/gr) . "'" : 'NULL';
    printf "%s perl %s %s: %s\n", $ok ? 'ok  ' : 'FAIL', $front, $c->{name}, $shown;
    $failed++ unless $ok;
}
$dbh->disconnect;
exit($failed ? 1 : 0);
