<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="pt_BR">
<context>
    <name>TF_Banco_Cheque_Visualizar</name>
    <message>
        <source>Visualizar Cheque</source>
        <translation>Visualizar Cheque</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>&amp;Imprimir</source>
        <translation>&amp;Imprimir</translation>
    </message>
    <message>
        <source>Imprime um teste no passo real da impressora de cheques</source>
        <translation>Imprime una prueba en el paso real de la impresora de cheques</translation>
    </message>
    <message>
        <source>&amp;PDF...</source>
        <translation>&amp;PDF...</translation>
    </message>
    <message>
        <source>Grava o teste de impressão em PDF (imprima em tamanho real)</source>
        <translation>Graba la prueba de impresión en PDF (imprima en tamaño real)</translation>
    </message>
    <message>
        <source>Passo da impressão: %1 caracteres por polegada, %2 linhas por polegada. Formulário de %3 linhas por %4 colunas, %5 cheque(s).</source>
        <translation>Paso de impresión: %1 caracteres por pulgada, %2 líneas por pulgada. Formulario de %3 líneas por %4 columnas, %5 cheque(s).</translation>
    </message>
    <message>
        <source>Nenhum conflito.</source>
        <translation>Ningún conflicto.</translation>
    </message>
    <message>
        <source>&amp;Conflitos (%1):</source>
        <translation>&amp;Conflictos (%1):</translation>
    </message>
    <message>
        <source>A impressora não pôde ser aberta.</source>
        <translation>No se pudo abrir la impresora.</translation>
    </message>
    <message>
        <source>Teste de impressão de cheque</source>
        <translation>Prueba de impresión de cheque</translation>
    </message>
    <message>
        <source>Gravar teste de impressão</source>
        <translation>Grabar prueba de impresión</translation>
    </message>
    <message>
        <source>teste_cheque.pdf</source>
        <translation>prueba_cheque.pdf</translation>
    </message>
    <message>
        <source>Documentos PDF (*.pdf)</source>
        <translation>Documentos PDF (*.pdf)</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Cierra la pantalla</translation>
    </message>
    <message>
        <source>&amp;Ajustar à janela</source>
        <translation>&amp;Ajustar a la ventana</translation>
    </message>
    <message>
        <source>O formulário tem %1 por %2 polegadas e não cabe numa folha A4 em tamanho real.</source>
        <translation>El formulario tiene %1 por %2 pulgadas y no cabe en una hoja A4 en tamaño real.</translation>
    </message>
    <message>
        <source>Gravar um cheque por página A4?</source>
        <translation>¿Grabar un cheque por página A4?</translation>
    </message>
    <message>
        <source>(Não: o formulário inteiro numa página do seu tamanho.)</source>
        <translation>(No: el formulario entero en una página de su tamaño.)</translation>
    </message>
    <message>
        <source>Gravar o formulário numa página do seu tamanho?</source>
        <translation>¿Grabar el formulario en una página de su tamaño?</translation>
    </message>
</context>
<context>
    <name>LayoutCheque</name>
    <message>
        <source>Quantidade de cheques %1: a visualização mostra os três primeiros.</source>
        <translation>Cantidad de cheques %1: la vista muestra los tres primeros.</translation>
    </message>
    <message>
        <source>O formulário não tem quantidade de linhas.</source>
        <translation>El formulario no tiene cantidad de líneas.</translation>
    </message>
    <message>
        <source>O formulário não tem largura.</source>
        <translation>El formulario no tiene ancho.</translation>
    </message>
    <message>
        <source>%1 (cheque %2) sem posição: linha ou coluna 0 ou vazia.</source>
        <translation>%1 (cheque %2) sin posición: línea o columna 0 o vacía.</translation>
    </message>
    <message>
        <source>%1 ocupa as colunas %2 a %3, fora do cheque (colunas %4 a %5).</source>
        <translation>%1 ocupa las columnas %2 a %3, fuera del cheque (columnas %4 a %5).</translation>
    </message>
    <message>
        <source>%1 está na linha %2, abaixo das %3 linhas do formulário.</source>
        <translation>%1 está en la línea %2, debajo de las %3 líneas del formulario.</translation>
    </message>
    <message>
        <source>%1 e %2 ocupam as mesmas posições: linha %3, colunas %4 a %5.</source>
        <translation>%1 y %2 ocupan las mismas posiciones: línea %3, columnas %4 a %5.</translation>
    </message>
    <message>
        <source>%1 (cheque %2)</source>
        <translation>%1 (cheque %2)</translation>
    </message>
    <message>
        <source>Valor</source>
        <translation>Valor</translation>
    </message>
    <message>
        <source>Extenso 1</source>
        <translation>Importe en letras 1</translation>
    </message>
    <message>
        <source>Extenso 2</source>
        <translation>Importe en letras 2</translation>
    </message>
    <message>
        <source>Nominal</source>
        <translation>Beneficiario</translation>
    </message>
    <message>
        <source>Cidade e data</source>
        <translation>Ciudad y fecha</translation>
    </message>
    <message>
        <source>Ano</source>
        <translation>Año</translation>
    </message>
    <message>
        <source>Vencimento</source>
        <translation>Vencimiento</translation>
    </message>
</context>
</TS>
