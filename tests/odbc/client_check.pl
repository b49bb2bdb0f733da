# The checks the Perl DBI client tests share: $main::failed counts the checks
# that did not hold, check() prints one FAIL line per failed check (values
# compared as their printed forms), group() turns a die into one failure.
# Each test requires this file after its own `use` lines.
use strict;
use warnings;

our $failed = 0;

sub show {
    my ($v) = @_;
    return 'undef' unless defined $v;
    if (ref $v eq 'ARRAY') { return '[' . join(', ', map { show($_) } @$v) . ']' }
    my $text = $v;
    $text = substr($text, 0, 80) . sprintf('... (length %d)', length $v) if length $v > 100;
    $text =~ s/([^\x20-\x7e])/sprintf('\\x%02x', ord $1)/ge;
    return "'$text'";
}

sub check {
    my ($name, $got, $want) = @_;
    return if show($got) eq show($want);
    $failed++;
    print "FAIL $name: got ", show($got), ", want ", show($want), "\n";
}

# Runs a group of checks; a die inside ends the group as one failure.
sub group {
    my ($name, $code) = @_;
    eval { $code->(); 1 } or do {
        $failed++;
        my $e = $@;
        $e =~ s/\s+$//;
        print "FAIL $name: died: $e\n";
    };
}

1;
