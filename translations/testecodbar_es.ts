<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="pt_BR">
<context>
    <name>TTesteCodigoBoleto</name>
    <message>
        <source>Linha Digitável</source>
        <translation>Línea digitable</translation>
    </message>
    <message>
        <source>Código Barra</source>
        <translation>Código de Barras</translation>
    </message>
    <message>
        <source>boleto bancário, código de barras</source>
        <translation>boleto bancario, código de barras</translation>
    </message>
    <message>
        <source>boleto bancário, linha digitável</source>
        <translation>boleto bancario, línea digitable</translation>
    </message>
    <message>
        <source>arrecadação, código de barras</source>
        <translation>recaudación, código de barras</translation>
    </message>
    <message>
        <source>arrecadação, linha digitável</source>
        <translation>recaudación, línea digitable</translation>
    </message>
    <message>
        <source>fora do código: sem posição ou tamanho</source>
        <translation>fuera del código: sin posición o tamaño</translation>
    </message>
    <message>
        <source>fora do código: posições %1 a %2 de %3</source>
        <translation>fuera del código: posiciones %1 a %2 de %3</translation>
    </message>
    <message>
        <source>A posição e o tamanho deste campo caem fora da linha digitável, que tem %1 dígitos.</source>
        <translation>La posición y el tamaño de este campo caen fuera de la línea digitable, que tiene %1 dígitos.</translation>
    </message>
    <message>
        <source>A posição e o tamanho deste campo caem fora do código de barras, que tem %1 dígitos.</source>
        <translation>La posición y el tamaño de este campo caen fuera del código de barras, que tiene %1 dígitos.</translation>
    </message>
    <message>
        <source>Tipo</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Ordem</source>
        <translation>Orden</translation>
    </message>
    <message>
        <source>Campo</source>
        <translation>Campo</translation>
    </message>
    <message>
        <source>Descrição Campo</source>
        <translation>Descripción Campo</translation>
    </message>
    <message>
        <source>Posição</source>
        <translation>Posición</translation>
    </message>
    <message>
        <source>Tamanho</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>Valor lido</source>
        <translation>Valor leído</translation>
    </message>
    <message>
        <source>Cole ou digite a linha digitável (47 ou 48 dígitos) ou o código de barras (44 dígitos) de um boleto, com ou sem pontos e espaços.</source>
        <translation>Pegue o escriba la línea digitable (47 o 48 dígitos) o el código de barras (44 dígitos) de un boleto, con o sin puntos y espacios.</translation>
    </message>
    <message>
        <source>Código válido: %1.</source>
        <translation>Código válido: %1.</translation>
    </message>
    <message>
        <source>O código não confere:</source>
        <translation>El código no es correcto:</translation>
    </message>
    <message>
        <source>Segmento:</source>
        <translation>Segmento:</translation>
    </message>
    <message>
        <source>Banco:</source>
        <translation>Banco:</translation>
    </message>
    <message>
        <source>Valor de referência:</source>
        <translation>Valor de referencia:</translation>
    </message>
    <message>
        <source>Valor:</source>
        <translation>Valor:</translation>
    </message>
    <message>
        <source>%1 (fator %2)</source>
        <translation>%1 (factor %2)</translation>
    </message>
    <message>
        <source>sem vencimento (fator %1)</source>
        <translation>sin vencimiento (factor %1)</translation>
    </message>
    <message>
        <source>O código de barras é desenhado aqui quando o código for válido.</source>
        <translation>El código de barras se dibuja aquí cuando el código sea válido.</translation>
    </message>
    <message>
        <source>O código de barras não é desenhado enquanto o código não conferir.</source>
        <translation>El código de barras no se dibuja mientras el código no sea correcto.</translation>
    </message>
    <message>
        <source>&amp;Código:</source>
        <translation>&amp;Código:</translation>
    </message>
    <message>
        <source>Linha digitável ou código de barras de um boleto</source>
        <translation>Línea digitable o código de barras de un boleto</translation>
    </message>
    <message>
        <source>Os pontos, traços e espaços da linha digitável podem ficar; nada é gravado ao testar.</source>
        <translation>Los puntos, guiones y espacios de la línea digitable pueden quedar; nada se graba al probar.</translation>
    </message>
    <message>
        <source>Código de barras:</source>
        <translation>Código de barras:</translation>
    </message>
    <message>
        <source>Linha digitável:</source>
        <translation>Línea digitable:</translation>
    </message>
    <message>
        <source>Vencimento:</source>
        <translation>Vencimiento:</translation>
    </message>
    <message>
        <source>Ca&amp;mpos do tipo e o valor que cada um lê do código:</source>
        <translation>Ca&amp;mpos del tipo y el valor que cada uno lee del código:</translation>
    </message>
</context>
</TS>
