<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>TF_Banco_Cheque_Visualizar</name>
    <message>
        <source>Visualizar Cheque</source>
        <translation>Check Preview</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>&amp;Imprimir</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>Imprime um teste no passo real da impressora de cheques</source>
        <translation>Prints a test at the real pitch of the check printer</translation>
    </message>
    <message>
        <source>&amp;PDF...</source>
        <translation>&amp;PDF...</translation>
    </message>
    <message>
        <source>Grava o teste de impressão em PDF (imprima em tamanho real)</source>
        <translation>Saves the test print as PDF (print at actual size)</translation>
    </message>
    <message>
        <source>Passo da impressão: %1 caracteres por polegada, %2 linhas por polegada. Formulário de %3 linhas por %4 colunas, %5 cheque(s).</source>
        <translation>Print pitch: %1 characters per inch, %2 lines per inch. Form of %3 lines by %4 columns, %5 check(s).</translation>
    </message>
    <message>
        <source>Nenhum conflito.</source>
        <translation>No clashes.</translation>
    </message>
    <message>
        <source>&amp;Conflitos (%1):</source>
        <translation>&amp;Clashes (%1):</translation>
    </message>
    <message>
        <source>A impressora não pôde ser aberta.</source>
        <translation>The printer could not be opened.</translation>
    </message>
    <message>
        <source>Teste de impressão de cheque</source>
        <translation>Check test print</translation>
    </message>
    <message>
        <source>Gravar teste de impressão</source>
        <translation>Save test print</translation>
    </message>
    <message>
        <source>teste_cheque.pdf</source>
        <translation>check_test.pdf</translation>
    </message>
    <message>
        <source>Documentos PDF (*.pdf)</source>
        <translation>PDF documents (*.pdf)</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Closes the window</translation>
    </message>
    <message>
        <source>&amp;Ajustar à janela</source>
        <translation>&amp;Fit to window</translation>
    </message>
    <message>
        <source>O formulário tem %1 por %2 polegadas e não cabe numa folha A4 em tamanho real.</source>
        <translation>The form is %1 by %2 inches and does not fit an A4 sheet at real size.</translation>
    </message>
    <message>
        <source>Gravar um cheque por página A4?</source>
        <translation>Write one check per A4 page?</translation>
    </message>
    <message>
        <source>(Não: o formulário inteiro numa página do seu tamanho.)</source>
        <translation>(No: the whole form on a page of its size.)</translation>
    </message>
    <message>
        <source>Gravar o formulário numa página do seu tamanho?</source>
        <translation>Write the form on a page of its size?</translation>
    </message>
</context>
<context>
    <name>LayoutCheque</name>
    <message>
        <source>Quantidade de cheques %1: a visualização mostra os três primeiros.</source>
        <translation>%1 checks: the preview shows the first three.</translation>
    </message>
    <message>
        <source>O formulário não tem quantidade de linhas.</source>
        <translation>The form has no number of lines.</translation>
    </message>
    <message>
        <source>O formulário não tem largura.</source>
        <translation>The form has no width.</translation>
    </message>
    <message>
        <source>%1 (cheque %2) sem posição: linha ou coluna 0 ou vazia.</source>
        <translation>%1 (check %2) has no position: line or column 0 or empty.</translation>
    </message>
    <message>
        <source>%1 ocupa as colunas %2 a %3, fora do cheque (colunas %4 a %5).</source>
        <translation>%1 takes columns %2 to %3, outside the check (columns %4 to %5).</translation>
    </message>
    <message>
        <source>%1 está na linha %2, abaixo das %3 linhas do formulário.</source>
        <translation>%1 is on line %2, below the form's %3 lines.</translation>
    </message>
    <message>
        <source>%1 e %2 ocupam as mesmas posições: linha %3, colunas %4 a %5.</source>
        <translation>%1 and %2 take the same places: line %3, columns %4 to %5.</translation>
    </message>
    <message>
        <source>%1 (cheque %2)</source>
        <translation>%1 (check %2)</translation>
    </message>
    <message>
        <source>Valor</source>
        <translation>Amount</translation>
    </message>
    <message>
        <source>Extenso 1</source>
        <translation>Amount in words 1</translation>
    </message>
    <message>
        <source>Extenso 2</source>
        <translation>Amount in words 2</translation>
    </message>
    <message>
        <source>Nominal</source>
        <translation>Payee</translation>
    </message>
    <message>
        <source>Cidade e data</source>
        <translation>City and date</translation>
    </message>
    <message>
        <source>Ano</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>Vencimento</source>
        <translation>Due date</translation>
    </message>
</context>
</TS>
